/*
 * Builds a record window around one merged table, with no instrument behind it. The constructor
 * creates the File menu, the tool buttons, the grid and the status line. It gives the grid to a
 * TTableWindows, which keeps the light curve and quenching windows following the table. It then
 * fills the grid and connects the commands. OpenRecordFiles reads the chosen or dropped files,
 * reports every failure in one error box, and opens the readable tables merged in a new window.
 */
#include "record_form.h"

#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolButton>

#include "csv_file.h"
#include "file_drop.h"
#include "icons.h"
#include "light_curve.h"
#include "mem_grid.h"
#include "misc.h"
#include "prompts.h"
#include "quenching_form.h"
#include "save_folder.h"
#include "table_print.h"
#include "table_windows.h"
#include "window_parts.h"

const QColor TRecordForm::ConflictColor{255, 205, 160};

namespace {

// Where a new record window goes: a step down and to the right of the window it was opened from.
constexpr QPoint kBeside{40, 40};

// ProgramFolder is passed to SaveStartFolder as the folder it expects, and each call checks again,
// so a Data_Teach folder made while the window is open is found by the next dialog.
QString DataDir() { return SaveStartFolder(QString::fromStdString(ProgramFolder())); }

}  // namespace

TRecordForm::TRecordForm(MergedTable table, TPrompts& prompts, QWidget* parent)
    : QMainWindow(parent), m_table(std::move(table)), m_prompts(prompts) {
  setObjectName("RecordForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(RecordWindowTitle(m_table.Files));

  File1 = FileMenu(*this);
  // Each item is created in File1 in call order, so the menu lists the items in the order of these
  // lines.
  auto addItem = [this](const char* name, const char* caption) { return MenuItem(*File1, name, caption); };
  Open1 = OpenItem(*File1);
  SaveasCSV1 = addItem("SaveasCSV1", "&Save as CSV");
  Printersetup1 = addItem("Printersetup1", "Printer set&up");
  Print1 = addItem("Print1", "&Print");
  LightCurve1 = addItem("LightCurve1", "&Light curve");
  Quenching1 = addItem("Quenching1", "&Quenching");
  Close1 = addItem("Close1", "&Close");
  Close1->setShortcut(QKeySequence::Close);

  auto* client = new QWidget(this);
  setCentralWidget(client);
  Panel1 = ToolPanel(client);
  CSVButton = ToolButton(Panel1, "CSVButton", 24, Icons::FloppyDisk(), "Save as CSV File");
  PrintButton = ToolButton(Panel1, "PrintButton", 64, Icons::Printer(), "Print");
  SpeedButton1 = ToolButton(Panel1, "SpeedButton1", 656, Icons::Door(), "Close");

  MemGrid = new TMemGrid(client);
  // The grid has a fixed place: 16 px from the left and 48 px from the top, leaving room for the
  // tool panel above it.
  MemGrid->setGeometry(16, 48, 665, 402);
  // The light curve and quenching windows follow the table and its selection.
  m_tableWindows = new TTableWindows(*MemGrid, m_prompts, this);
  // The analysis windows' save dialogs start in the same folder as this window's own dialogs.
  m_tableWindows->SaveFolder = [] { return DataDir(); };
  // Each window the table windows create also opens dropped record files, so files dropped on a
  // light curve or quenching window open a new record window beside this one.
  m_tableWindows->WindowMade = [this](QWidget& window) {
    AcceptFileDrops(window, [this](const QStringList& files) { OpenRecordFiles(files, m_prompts, this); });
  };
  StatusLine = new QLabel(this);
  StatusLine->setObjectName("StatusLine");
  statusBar()->addWidget(StatusLine, 1);
  statusBar()->setSizeGripEnabled(false);
  // This must come after m_tableWindows and StatusLine exist, because FillTable writes the status
  // line and calls TableChanged.
  FillTable();
  // The width 697 is 16 + 665 + 16 around the grid, and 458 is 48 + 402 + 8. The menu and status
  // bar heights are added so the grid keeps that room.
  resize(697, 458 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());

  connect(CSVButton, &QToolButton::clicked, this, &TRecordForm::CSVButtonClick);
  connect(SaveasCSV1, &QAction::triggered, this, &TRecordForm::CSVButtonClick);
  connect(PrintButton, &QToolButton::clicked, this, &TRecordForm::PrintButtonClick);
  connect(Print1, &QAction::triggered, this, &TRecordForm::PrintButtonClick);
  connect(Printersetup1, &QAction::triggered, this, &TRecordForm::Printersetup1Click);
  connect(LightCurve1, &QAction::triggered, this, &TRecordForm::LightCurve1Click);
  connect(Quenching1, &QAction::triggered, this, &TRecordForm::Quenching1Click);
  connect(Open1, &QAction::triggered, this, &TRecordForm::Open1Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &QWidget::close);
  connect(Close1, &QAction::triggered, this, &QWidget::close);
  AcceptFileDrops(*this, [this](const QStringList& files) { OpenRecordFiles(files, m_prompts, this); });
}

TRecordForm::~TRecordForm() = default;

void TRecordForm::FillTable() {
  MemGrid->SetHeadings();
  const int rows = static_cast<int>(m_table.Records.size());
  // There is one more row than records because row 0 holds the headings, so 3 records give 4 rows.
  MemGrid->SetRowCount(rows + 1);
  for (int k = 1; k <= rows; ++k) {
    const MergedRecord& r = m_table.Records[static_cast<size_t>(k - 1)];
    for (int c = 0; c < TMemGrid::Columns; ++c)
      MemGrid->SetCell(c, k, QString::fromStdString(r.Texts[static_cast<size_t>(c)]));
    // Only conflicting rows get the shading and the tool tip; all other rows keep the grid's
    // defaults.
    if (!r.Conflict()) continue;
    const QString tip = QString::fromStdString(m_table.ConflictText(r));
    for (int c = 0; c < TMemGrid::Columns; ++c) {
      QTableWidgetItem* cell = MemGrid->item(k - 1, c);
      cell->setBackground(ConflictColor);
      cell->setToolTip(tip);
    }
  }
  StatusLine->setText(QString::fromStdString(m_table.Summary()));
  // This lets analysis windows that are already open pick up the new contents.
  m_tableWindows->TableChanged();
}

void TRecordForm::CSVButtonClick() {
  Guarded(m_prompts, [this] {
    const QString name = m_prompts.SaveFileName(DataDir());
    // An empty name writes nothing and shows no message.
    if (name.isEmpty()) return;
    WriteCsvFile(name, MemGrid->Texts());
    // No clearing: there is no instrument behind this table.
    m_prompts.Information("QELT-430 data written to file " + name + "!");
  });
}

void TRecordForm::PrintButtonClick() {
  // The window's own printer is used, so settings chosen in Printer set-up apply to later prints
  // from this window.
  Guarded(m_prompts, [this] { PrintTable(m_printer, MemGrid->Texts()); });
}

void TRecordForm::Printersetup1Click() {
  Guarded(m_prompts, [this] { m_prompts.PrinterSetup(m_printer); });
}

void TRecordForm::LightCurve1Click() { m_tableWindows->ShowLightCurve(); }

void TRecordForm::Quenching1Click() { m_tableWindows->ShowQuenching(); }

TLightCurveForm* TRecordForm::LightCurveForm() const { return m_tableWindows->LightCurve(); }

TQuenchingForm* TRecordForm::QuenchingForm() const { return m_tableWindows->Quenching(); }

void TRecordForm::Open1Click() {
  // The files open in a new window beside this one; this window's table is not changed.
  const QStringList files = m_prompts.OpenFileNames(DataDir());
  if (!files.isEmpty()) OpenRecordFiles(files, m_prompts, this);
}

QString RecordWindowTitle(const std::vector<std::string>& files) {
  if (files.empty()) return "Trans430";
  QString title = QString::fromStdString(files.front());
  if (files.size() == 2) title += " and 1 other";
  // With three files "a.csv", "b.csv" and "c.csv", files.size() - 1 is 2, giving "a.csv and 2
  // others".
  if (files.size() > 2) title += QString(" and %1 others").arg(QString::number(files.size() - 1));
  return title;
}

TRecordForm* OpenRecordFiles(const QStringList& files, TPrompts& prompts, QWidget* beside) {
  std::vector<SavedTable> tables;
  QStringList messages;
  for (const QString& file : files) {
    try {
      // Paths are made absolute before reading. A file that throws is recorded and skipped, so the
      // remaining files are still read.
      tables.push_back(ReadRecordTable(QFileInfo(file).filesystemAbsoluteFilePath()));
    } catch (const std::exception& e) {
      messages.append(ErrorText(e));
    }
  }
  // All failure messages are shown in one box, one per line, before any window opens.
  if (!messages.isEmpty()) prompts.ErrorBox(messages.join('\n'));
  if (tables.empty()) return nullptr;
  auto* form = new TRecordForm(MergeTables(tables), prompts);
  // The new window's frame is placed 40 px right of and 40 px below the frame of `beside`.
  if (beside != nullptr) form->move(beside->frameGeometry().topLeft() + kBeside);
  form->show();
  // Raising and activating the window brings it in front of the window it was opened from.
  form->raise();
  form->activateWindow();
  return form;
}
