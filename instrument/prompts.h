#pragma once
// Everything modal that a window asks or tells the user goes through one interface, TPrompts, so
// that tests can script the answers. Its message boxes (TBoxPrompts) are those both programs show,
// and QtBoxPrompts shows them; the dialogs only Trans430 opens (its files, the printer set-up, the
// port choice) are shown by QtPrompts in transfer/qt_prompts.h.

#include <QString>
#include <QStringList>
#include <exception>

class QPrinter;

// What the save dialog of the light curve's charts answers: the name given (empty when
// cancelled) and the file type chosen among its filters.
enum class TChartFormat { Png, Pdf };
struct TChartFile {
  QString Name;
  TChartFormat Format = TChartFormat::Png;
};

// The message boxes: all that rc430 shows.
class TBoxPrompts {
 public:
  virtual ~TBoxPrompts() = default;
  // Caption "Warning", warning icon, one "OK" button; detail, when given, as the box's detail text.
  virtual void Warning(const QString& text, const QString& detail = {}) = 0;
  // Caption "Information", information icon, one "OK" button.
  virtual void Information(const QString& text) = 0;
  // Caption "Confirm", question icon, "&Yes" (default) and "&No" (Escape); true only for Yes.
  virtual bool Confirm(const QString& text) = 0;
  // The error box: error icon, one "OK" button, the program's name as caption.
  virtual void ErrorBox(const QString& message) = 0;
};

// The message boxes and the dialogs of Trans430.
class TPrompts : public TBoxPrompts {
 public:
  // The file-save dialog for a CSV file, opened in folder; an empty name when cancelled.
  virtual QString SaveFileName(const QString& folder) = 0;
  // The file-open dialog for saved record tables, opened in folder; one or more existing files,
  // none when cancelled.
  virtual QStringList OpenFileNames(const QString& folder) = 0;
  // The file-save dialog for the light curve's charts, opened in folder, with the filters
  // "PNG image (*.png)" and "PDF document (*.pdf)"; the filter chosen is the default suffix.
  virtual TChartFile ChartFileName(const QString& folder) = 0;
  // The printer set-up dialog; true when the user confirmed.
  virtual bool PrinterSetup(QPrinter& printer) = 0;
  // The port dialog "Select Com Port", shown modally; the port chosen in it, 1 to 8, whichever
  // way it closed (its close box takes the selection as "Ok" does).
  virtual int ComPort() = 0;
};

class QtBoxPrompts : public TBoxPrompts {
 public:
  void Warning(const QString& text, const QString& detail = {}) override;
  void Information(const QString& text) override;
  bool Confirm(const QString& text) override;
  void ErrorBox(const QString& message) override;
};

// The text of the error box for an error: its message, with a full stop added when it lacks one.
QString ErrorText(const std::exception& e);
QString ErrorText(const QString& message);

// Runs a command of a window; an error that reaches it ends the command and is shown in the error
// box. The one boundary between a window's event handlers and the errors of the layers below.
template <class F>
void Guarded(TBoxPrompts& prompts, F command) {
  try {
    command();
  } catch (const std::exception& e) {
    prompts.ErrorBox(ErrorText(e));
  }
}
