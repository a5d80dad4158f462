#pragma once
// The main window of Trans430: tool bar, clock field, record table and File menu; the start-up
// that connects the instrument, the commands, and the shutdown that returns the instrument to
// local operation.

#include <QMainWindow>
#include <QPrinter>
#include <memory>

#include "misc.h"
#include "save_folder.h"
#include "serial_port.h"
#include "typen.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QMenu;
class QPushButton;
class QToolButton;
class TMemGrid;
class TPrompts;
class TForm1;
class TLightCurveForm;
class TQuenchingForm;
class TTableWindows;
class TEventPass;

class Ttrans430form : public QMainWindow {
  Q_OBJECT

 public:
  enum class TState { Starting, Ready, Ended };

  // Runs first in the start-up, before the port is touched; CalibrateDelay in the program.
  using Calibration = void (*)();

  // The window owns its serial port component; prompts shows (or, in tests, answers) every box and
  // the port dialog.
  Ttrans430form(std::unique_ptr<TVaComm> port, TPrompts& prompts, Calibration calibrate = &CalibrateDelay,
                QWidget* parent = nullptr);
  ~Ttrans430form() override;

  // The start-up sequence: calibration, port choice, connection and memory test; once the test
  // has passed, the window is shown (centred on the screen) and the start-up synchronisation runs
  // with it on the screen. Returns false when no instrument is connected: the program then ends
  // without the window having shown.
  bool FormShow();
  // The shutdown: back to local operation, then the port is closed.
  void FormClose();

  // Commands. Each runs to its end before the next can start: one that is asked for while another
  // runs is not carried out (user input that comes meanwhile waits for the end of the command).
  void RefreshButtonClick();  // Update
  void ClearButtonClick();    // Clear
  void CSVButtonClick();      // Save as CSV
  void PrintButtonClick();    // Print
  void Printersetup1Click();  // Printer set-up
  void SpeedButton2Click();   // kinetics of the last pulse
  void LightCurve1Click();    // the light curve window
  void Open1Click();          // saved record tables, in a record window of their own
  // Files dropped onto the window: opened in a record window of their own.
  void OpenDroppedFiles(const QStringList& files);
  void Quenching1Click();  // the quenching window
  // Stops the download under way at the next record boundary.
  void CancelButtonClick();

  TState State() const { return m_state; }
  TVaComm& VaComm1() { return *m_port; }
  QPrinter& Printer() { return m_printer; }
  const QString& ProgDir() const { return m_progDir; }
  // The folder the save dialog starts in, looked up at each save.
  QString DataDir() const { return SaveStartFolder(m_progDir); }
  // The kinetics window, created at program start after this window.
  void SetKineticsForm(TForm1* form) { m_kinetics = form; }

  // Controls, named as in the window's design.
  QFrame* Panel1;
  QToolButton* CSVButton;
  QToolButton* PrintButton;
  QToolButton* ClearButton;
  QToolButton* SpeedButton2;
  QPushButton* RefreshButton;
  QLineEdit* ZeitFeld;
  QToolButton* SpeedButton1;
  // Between the clock field and the exit door, shown while records are downloaded: "Reading
  // record k of n" and the button that cancels the download. ProgressText keeps the outcome of a
  // cancelled Update until the next command.
  QProgressBar* ProgressBar;
  QPushButton* CancelButton;
  QLabel* ProgressText;
  TMemGrid* MemGrid;
  QMenu* File1;
  QAction* Open1;
  QAction* SaveasCSV1;
  QAction* ClearMemory1;
  QAction* Printersetup1;
  QAction* Print1;
  QAction* LightCurve1;
  QAction* Quenching1;
  QAction* exit1;
  // The analysis windows that follow the record table, and each once opened (else nullptr).
  TTableWindows& TableWindows() const { return *m_tableWindows; }
  TLightCurveForm* LightCurveForm() const;
  TQuenchingForm* QuenchingForm() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class TCommand;

  bool Connect();
  void ShowCentred();
  void StartupSynchronisation();
  // The bodies of Update and Clear, which other commands run as part of their own.
  void Update();
  void Clear();
  // Runs body as a command unless one is running already.
  template <class F>
  void Command(F body);
  void EndCommand();
  // Told before record k of n is read; false stops the download.
  bool ShowProgress(int k, int n);
  void HideProgress();
  // Runs a command; an error that reaches it ends the command and is shown in the error box.
  template <class F>
  void Guarded(F command);

  std::unique_ptr<TVaComm> m_port;
  TPrompts& m_prompts;
  Calibration m_calibrate;
  // Laid out at the printer's own resolution: text measured at screen resolution would be
  // rounded to whole screen pixels and drift across a page.
  QPrinter m_printer{QPrinter::HighResolution};
  TForm1* m_kinetics = nullptr;
  TTableWindows* m_tableWindows = nullptr;
  TState m_state = TState::Starting;
  bool m_closed = false;
  std::unique_ptr<TEventPass> m_eventPass;
  int m_commandDepth = 0;
  bool m_closePending = false;  // a close request came during a command
  bool m_cancelRequested = false;
  // The table holds all the records of an Update that reached the instrument and completed.
  bool m_tableRead = false;
  QString m_progDir;
};
