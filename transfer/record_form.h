#pragma once
// The record window: saved record tables opened at the desk, without the instrument. One or more
// files show as one table (merged by date and time), with Print, Printer set-up, Save as CSV and
// the light curve and quenching windows as the instrument's window has them, and no instrument command at all:
// a record window never opens a port. Conflicting rows are marked; the status line says how the
// files merged.

#include <QMainWindow>
#include <QPrinter>
#include <QStringList>

#include "record_table.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;
class TLightCurveForm;
class TQuenchingForm;
class TTableWindows;
class TMemGrid;
class TPrompts;

class TRecordForm : public QMainWindow {
  Q_OBJECT

 public:
  // A window on the merged table; it deletes itself when closed.
  TRecordForm(MergedTable table, TPrompts& prompts, QWidget* parent = nullptr);
  ~TRecordForm() override;

  // Commands, as the instrument's window has them; Save as CSV offers no clearing.
  void CSVButtonClick();
  void PrintButtonClick();
  void Printersetup1Click();
  void LightCurve1Click();
  void Quenching1Click();
  void Open1Click();

  const MergedTable& Table() const { return m_table; }
  QPrinter& Printer() { return m_printer; }
  // The analysis windows that follow the table, each once opened (else nullptr).
  TLightCurveForm* LightCurveForm() const;
  TQuenchingForm* QuenchingForm() const;

  // The background of the rows that conflict with a row of another file.
  static const QColor ConflictColor;

  QFrame* Panel1;
  QToolButton* CSVButton;
  QToolButton* PrintButton;
  QToolButton* SpeedButton1;
  TMemGrid* MemGrid;
  QLabel* StatusLine;
  QMenu* File1;
  QAction* Open1;
  QAction* SaveasCSV1;
  QAction* Printersetup1;
  QAction* Print1;
  QAction* LightCurve1;
  QAction* Quenching1;
  QAction* Close1;

 private:
  void FillTable();

  MergedTable m_table;
  TPrompts& m_prompts;
  QPrinter m_printer{QPrinter::HighResolution};
  TTableWindows* m_tableWindows = nullptr;
};

// The window title of a record window on these files: the file's name, or the first file's name and
// the number of others ("june.csv and 2 others").
QString RecordWindowTitle(const std::vector<std::string>& files);

// Reads the files and opens them, merged, in a new record window, shown beside `beside` when given.
// A file that is no record table opens nothing: the messages of all such files are shown together
// in the error box, and the others open. Returns the window, or nullptr when no file opened.
TRecordForm* OpenRecordFiles(const QStringList& files, TPrompts& prompts, QWidget* beside = nullptr);
