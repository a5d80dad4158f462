#include "qt_prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "com_select_form.h"

namespace {

// The folder part of a name chosen for saving must exist: the file is created in it later.
bool FolderExists(const QString& path) { return QFileInfo(path).absoluteDir().exists(); }

void FolderNotFound(QFileDialog& dialog, const QString& path) {
  const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
  QMessageBox::warning(
      &dialog, dialog.windowTitle(),
      QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.").arg(folder));
}

// The save dialog for a file the program writes. Qt's own dialog accepts a name in a folder that
// does not exist; this one says so and stays open, as the platform dialogs do.
class SaveDialog : public QFileDialog {
 public:
  // Opens in folder and names a file to be written; replacing an existing file is asked first
  // (the dialog's default).
  SaveDialog(QWidget* parent, const QString& folder) : QFileDialog(parent) {
    setAcceptMode(QFileDialog::AcceptSave);  // the platform's own title for saving
    setFileMode(QFileDialog::AnyFile);
    // A folder that does not exist is left to the platform's choice: the program never creates it.
    if (QFileInfo(folder).isDir()) setDirectory(folder);
  }

  // The name chosen, in a folder that exists; empty when cancelled.
  QString Run() {
    for (;;) {
      if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return {};
      const QString name = selectedFiles().constFirst();
      if (FolderExists(name)) return name;
      // Only a platform dialog, which does not pass through accept, gets here.
      FolderNotFound(*this, name);
    }
  }

  void accept() override {
    // The name edit exists only when the dialog is Qt's own; a platform dialog has closed by now
    // and is checked once exec returns.
    if (findChild<QLineEdit*>("fileNameEdit") != nullptr) {
      const QStringList files = selectedFiles();
      if (!files.isEmpty() && !QFileInfo(files.constFirst()).isDir() && !FolderExists(files.constFirst())) {
        FolderNotFound(*this, files.constFirst());
        return;
      }
    }
    QFileDialog::accept();
  }
};

const QString PngFilter = QStringLiteral("PNG image (*.png)");
const QString PdfFilter = QStringLiteral("PDF document (*.pdf)");

// The printer and paper a print goes to, to be put back where Qt's set-up dialog changed them.
struct PrinterChoice {
  QPrinter::OutputFormat format;
  QString name;
  QString file;
  QPageLayout layout;

  static PrinterChoice Of(const QPrinter& p) {
    return {p.outputFormat(), p.printerName(), p.outputFileName(), p.pageLayout()};
  }
  void ApplyTo(QPrinter& p) const {
    if (format == QPrinter::PdfFormat) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(file);
    } else {
      p.setPrinterName(name);
    }
    p.setPageLayout(layout);
  }
};

// The printer set-up dialog opens on the printer in use. Qt's own dialog, as it is shown, selects
// the system's default printer even when the printer in use writes a PDF file, so that OK with
// nothing changed would move every later print from that file to the default printer.
class PrinterSetupDialog : public QPrintDialog {
 public:
  using QPrintDialog::QPrintDialog;

  void setVisible(bool visible) override {
    QPrintDialog::setVisible(visible);
    if (!visible || printer()->outputFormat() != QPrinter::PdfFormat) return;
    if (auto* printers = findChild<QComboBox*>(QStringLiteral("printers"))) {
      const int file = printers->findText(QPrintDialog::tr("Print to File (PDF)"));
      if (file >= 0) printers->setCurrentIndex(file);
    }
  }
};

}  // namespace

QString QtPrompts::SaveFileName(const QString& folder) {
  SaveDialog dialog(m_parent, folder);
  dialog.setDefaultSuffix("csv");
  dialog.setNameFilter("*.csv");
  return dialog.Run();
}

TChartFile QtPrompts::ChartFileName(const QString& folder) {
  SaveDialog dialog(m_parent, folder);
  dialog.setWindowTitle("Save charts");
  dialog.setNameFilters({PngFilter, PdfFilter});
  dialog.setDefaultSuffix("png");
  // The file type chosen is the suffix a name without one is given.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) { dialog.setDefaultSuffix(filter == PdfFilter ? "pdf" : "png"); });
  TChartFile file;
  file.Name = dialog.Run();
  file.Format = dialog.selectedNameFilter() == PdfFilter ? TChartFormat::Pdf : TChartFormat::Png;
  return file;
}

QStringList QtPrompts::OpenFileNames(const QString& folder) {
  QFileDialog dialog(m_parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);  // the platform's own title for opening
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (QFileInfo(folder).isDir()) dialog.setDirectory(folder);
  dialog.setNameFilters({"*.csv", "*"});
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

bool QtPrompts::PrinterSetup(QPrinter& printer) {
  const PrinterChoice before = PrinterChoice::Of(printer);
  PrinterSetupDialog dialog(&printer, m_parent);
  // Qt's dialog, as it is made, moves a printer that writes a PDF file to the system's default
  // printer: the printer in use is put back before the dialog shows it.
  before.ApplyTo(printer);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  // The dialog only chooses the printer and its paper for later prints; its confirming button
  // must not promise a print.
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText("OK");
  if (dialog.exec() == QDialog::Accepted) return true;
  // Cancelling leaves the printer as it was.
  before.ApplyTo(printer);
  return false;
}

int QtPrompts::ComPort() {
  if (ComSelForm == nullptr) ComSelForm = new TComSelForm;
  ComSelForm->exec();
  return ComSelForm->SelectedPort;
}
