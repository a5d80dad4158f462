#include "main430.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "com_select_form.h"
#include "csv_file.h"
#include "event_pass.h"
#include "file_drop.h"
#include "icons.h"
#include "light_curve.h"
#include "mem_grid.h"
#include "misc.h"
#include "program_version.h"
#include "prompts.h"
#include "pulskin.h"
#include "record_form.h"
#include "records.h"
#include "scal.h"
#include "ser_io32.h"
#include "table_print.h"
#include "table_windows.h"
#include "uni_ctrl.h"
#include "wchart.h"
#include "window_parts.h"
#include "zeit.h"

namespace {

// The hourglass for the duration of a command that works through the instrument memory.
class HourGlass {
 public:
  HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~HourGlass() { QApplication::restoreOverrideCursor(); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;
};

}  // namespace

// One command under way. The outermost one, when it ends, puts the input held during it back in
// the queue and carries out a close request that came meanwhile.
class Ttrans430form::TCommand {
 public:
  explicit TCommand(Ttrans430form& form) : m_form(form) {
    if (m_form.m_commandDepth++ == 0) m_form.ProgressText->hide();
  }
  ~TCommand() {
    if (--m_form.m_commandDepth == 0) m_form.EndCommand();
  }
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;

 private:
  Ttrans430form& m_form;
};

Ttrans430form::Ttrans430form(std::unique_ptr<TVaComm> port, TPrompts& prompts, Calibration calibrate, QWidget* parent)
    : QMainWindow(parent), m_port(std::move(port)), m_prompts(prompts), m_calibrate(calibrate) {
  setObjectName("trans430form");
  setWindowTitle("Trans430");

  // The serial port component with its design-time settings.
  m_port->SetDeviceName("COM%d");
  m_port->SetBaudrate(br19200);
  m_port->SetParity(paNone);
  m_port->SetDatabits(db8);
  m_port->SetStopbits(sb1);
  m_port->SetDirectWrite(true);

  File1 = FileMenu(*this);
  auto addItem = [this](const char* name, const char* caption) { return MenuItem(*File1, name, caption); };
  Open1 = OpenItem(*File1);
  SaveasCSV1 = addItem("SaveasCSV1", "&Save as CSV");
  ClearMemory1 = addItem("ClearMemory1", "&Clear Memory");
  Printersetup1 = addItem("Printersetup1", "Printer set&up");
  Print1 = addItem("Print1", "&Print");
  LightCurve1 = addItem("LightCurve1", "&Light curve");
  Quenching1 = addItem("Quenching1", "&Quenching");
  exit1 = addItem("exit1", "&Exit");

  auto* client = new QWidget(this);
  setCentralWidget(client);
  Panel1 = ToolPanel(client);

  CSVButton = ToolButton(Panel1, "CSVButton", 24, Icons::FloppyDisk(), "Save as CSV File");
  PrintButton = ToolButton(Panel1, "PrintButton", 64, Icons::Printer(), "Print");
  ClearButton = ToolButton(Panel1, "ClearButton", 104, Icons::Eraser(), "Clear Memory");
  SpeedButton2 = ToolButton(Panel1, "SpeedButton2", 144, Icons::PeakedChart(), "Show kinetics of last pulse");
  RefreshButton = new QPushButton("Update", Panel1);
  RefreshButton->setObjectName("RefreshButton");
  RefreshButton->setGeometry(200, 8, 65, 25);
  RefreshButton->setToolTip("Read new data sets from QELT-430");
  ZeitFeld = new QLineEdit("ZeitFeld", Panel1);
  ZeitFeld->setObjectName("ZeitFeld");
  ZeitFeld->setGeometry(280, 8, 129, 24);
  ZeitFeld->setReadOnly(true);
  ZeitFeld->setFocusPolicy(Qt::NoFocus);
  ZeitFeld->setAcceptDrops(false);  // files dropped on it go to the window
  SpeedButton1 = ToolButton(Panel1, "SpeedButton1", 656, Icons::Door(), "Exit");

  // The free part of the tool bar, between the clock field and the exit door.
  ProgressBar = new QProgressBar(Panel1);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setGeometry(418, 8, 172, 25);
  ProgressBar->setFormat("Reading record %v of %m");
  ProgressBar->setAlignment(Qt::AlignCenter);
  ProgressBar->hide();
  CancelButton = new QPushButton("Cancel", Panel1);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(594, 8, 56, 25);
  CancelButton->setToolTip("Stop reading data sets (Esc)");
  CancelButton->setFocusPolicy(Qt::NoFocus);
  CancelButton->hide();
  ProgressText = new QLabel(Panel1);
  ProgressText->setObjectName("ProgressText");
  ProgressText->setGeometry(418, 8, 232, 25);
  ProgressText->hide();

  MemGrid = new TMemGrid(client);
  MemGrid->setGeometry(16, 48, 665, 402);

  // Outer size 705 x 509 with the usual frame; the client area holds the menu bar and the panel.
  resize(697, 458 + menuBar()->sizeHint().height());

  connect(CSVButton, &QToolButton::clicked, this, &Ttrans430form::CSVButtonClick);
  connect(SaveasCSV1, &QAction::triggered, this, &Ttrans430form::CSVButtonClick);
  connect(PrintButton, &QToolButton::clicked, this, &Ttrans430form::PrintButtonClick);
  connect(Print1, &QAction::triggered, this, &Ttrans430form::PrintButtonClick);
  connect(Printersetup1, &QAction::triggered, this, &Ttrans430form::Printersetup1Click);
  connect(ClearButton, &QToolButton::clicked, this, &Ttrans430form::ClearButtonClick);
  connect(ClearMemory1, &QAction::triggered, this, &Ttrans430form::ClearButtonClick);
  connect(SpeedButton2, &QToolButton::clicked, this, &Ttrans430form::SpeedButton2Click);
  connect(RefreshButton, &QPushButton::clicked, this, &Ttrans430form::RefreshButtonClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &QWidget::close);
  connect(exit1, &QAction::triggered, this, &QWidget::close);
  // The light curve and quenching windows follow the record table and its selection.
  m_tableWindows = new TTableWindows(*MemGrid, m_prompts, this);
  m_tableWindows->SaveFolder = [this] { return DataDir(); };
  m_tableWindows->WindowMade = [this](QWidget& window) {
    AcceptFileDrops(window, [this](const QStringList& files) { OpenDroppedFiles(files); });
  };
  connect(LightCurve1, &QAction::triggered, this, &Ttrans430form::LightCurve1Click);
  connect(Quenching1, &QAction::triggered, this, &Ttrans430form::Quenching1Click);
  connect(Open1, &QAction::triggered, this, &Ttrans430form::Open1Click);
  AcceptFileDrops(*this, [this](const QStringList& files) { OpenDroppedFiles(files); });
  connect(CancelButton, &QPushButton::clicked, this, &Ttrans430form::CancelButtonClick);

  // While the instrument works, the window keeps painting and answering the desktop.
  m_eventPass = std::make_unique<TEventPass>();
  m_eventPass->SetCancelButton(CancelButton);
}

Ttrans430form::~Ttrans430form() = default;

template <class F>
void Ttrans430form::Command(F body) {
  if (m_commandDepth > 0) return;  // one command at a time: its bytes never interleave with another's
  TCommand command(*this);
  body();
}

void Ttrans430form::EndCommand() {
  m_eventPass->Replay();
  // After the input that came before it.
  if (m_closePending)
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  m_closePending = false;
}

template <class F>
void Ttrans430form::Guarded(F command) {
  ::Guarded(m_prompts, command);
}

bool Ttrans430form::Connect() {
  QString reason;
  try {
    m_port->Open();
  } catch (const SerialError& e) {
    // Not shown as an error: a port that will not open is no instrument, with the reason as detail.
    reason = QString::fromStdString(OpenFailureDetail(m_port->PortName(), e));
  }
  bool connected = false;
  if (m_port->IsOpen()) {
    UniCtrl.SetMode(mdRemote);
    connected = UniCtrl.MemoryTest();
    if (!connected) UniCtrl.SetMode(mdLocal);
  }
  if (!connected) m_prompts.Warning("No QELT-430 connected.", reason);
  return connected;
}

bool Ttrans430form::FormShow() {
  m_state = TState::Starting;
  TCommand command(*this);
  try {
    m_calibrate();
    AssignComm(m_port.get());
    SelectComPort(m_prompts);
    if (!Connect()) {
      m_state = TState::Ended;
      return false;
    }
    ShowCentred();
    // Date "dd.mm.yy" and time "hh:nn:ss" are the formats of ClockText; the clock read takes the
    // day-month-year order from them.
    m_progDir = QString::fromStdString(ProgramFolder());
    setWindowTitle(windowTitle() + "   " + ProgramVersion);
    StartupSynchronisation();
  } catch (const std::exception& e) {
    // The window becomes visible with what the steps before the error have done.
    m_prompts.ErrorBox(ErrorText(e));
  }
  m_state = TState::Ready;
  return true;
}

void Ttrans430form::ShowCentred() {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  move(screen.center() - frameGeometry().center() + pos());
  show();
}

void Ttrans430form::StartupSynchronisation() {
  UniCtrl.SetClock();
  ZeitFeld->setText(QString::fromStdString(ClockText(UniCtrl.ReadClock())));
  UniCtrl.ClearSetup();
  for (const TSetupPair& p : StartupSettings) UniCtrl.AddSetup(p.First, p.Second);
  UniCtrl.WriteSetup();
  MemGrid->SetHeadings();
  Update();
}

void Ttrans430form::RefreshButtonClick() {
  Command([this] { Update(); });
}

void Ttrans430form::Update() {
  // Until this Update completes, the table is no copy of the instrument memory.
  m_tableRead = false;
  Guarded([this] {
    const TDateTime clock = UniCtrl.ReadClock();
    if (clock.IsZero()) return;  // the instrument did not answer: nothing changes
    HourGlass wait;
    ZeitFeld->setText(QString::fromStdString(ClockText(clock)));
    m_cancelRequested = false;
    const RecordDownload download = DownloadRecords(UniCtrl, [this](int k, int n) { return ShowProgress(k, n); });
    // A record that could not be read, or Cancel, ends the table: the records before it stay.
    const int read = static_cast<int>(download.Rows.size());
    MemGrid->SetRowCount(read + 1);
    for (int k = 1; k <= read; ++k) {
      const RecordRow& row = download.Rows[static_cast<size_t>(k - 1)];
      for (int c = 0; c < TMemGrid::Columns; ++c)
        MemGrid->SetCell(c, k, QString::fromStdString(row[static_cast<size_t>(c)]));
    }
    if (!download.Complete()) throw ENoAnswer(download.Unanswered);
    if (read < download.Count) {
      ProgressText->setText(QString("Update cancelled after record %1 of %2").arg(read).arg(download.Count));
      ProgressText->show();
      return;
    }
    m_tableRead = true;
  });
  HideProgress();
  m_tableWindows->TableChanged();
}

bool Ttrans430form::ShowProgress(int k, int n) {
  if (m_cancelRequested) return false;
  if (!ProgressBar->isVisible()) {
    ProgressBar->setRange(0, n);
    ProgressBar->show();
    CancelButton->setEnabled(true);
    CancelButton->show();
  }
  ProgressBar->setValue(k);
  return true;
}

void Ttrans430form::HideProgress() {
  ProgressBar->hide();
  ProgressBar->reset();
  CancelButton->hide();
}

void Ttrans430form::CancelButtonClick() {
  if (!CancelButton->isVisible()) return;
  m_cancelRequested = true;
  CancelButton->setEnabled(false);  // taken: the download ends at the next record
}

void Ttrans430form::ClearButtonClick() {
  Command([this] { Clear(); });
}

void Ttrans430form::Clear() {
  if (!m_prompts.Confirm("Do you want to clear the QELT-430 memory?")) return;
  HourGlass wait;
  bool cleared = false;
  Guarded([&] {
    UniCtrl.ClearMemory();
    cleared = true;
  });
  if (cleared) Update();
}

void Ttrans430form::CSVButtonClick() {
  Command([this] {
    bool saved = false;
    Guarded([&] {
      const QString name = m_prompts.SaveFileName(DataDir());
      if (name.isEmpty()) return;
      WriteCsvFile(name, MemGrid->Texts());
      saved = true;
      m_prompts.Information("QELT-430 data written to file " + name + "!");
    });
    // Clearing is offered only once the file is complete, and only when the table holds all the
    // records an Update read from the instrument: a table that no Update filled, or one whose
    // Update was cancelled, is no copy of them.
    if (saved && m_tableRead) Clear();
  });
}

void Ttrans430form::PrintButtonClick() {
  Command([this] { Guarded([this] { PrintTable(m_printer, MemGrid->Texts()); }); });
}

void Ttrans430form::Printersetup1Click() {
  Command([this] { Guarded([this] { m_prompts.PrinterSetup(m_printer); }); });
}

void Ttrans430form::SpeedButton2Click() {
  Command([this] {
    Guarded([this] {
      const auto samples = CaptureKinetics(UniCtrl);
      if (m_kinetics == nullptr) return;
      PlotKinetics(samples, *m_kinetics->PulsChart);
      m_kinetics->ShowModal();
    });
  });
}

void Ttrans430form::LightCurve1Click() { m_tableWindows->ShowLightCurve(); }

void Ttrans430form::Quenching1Click() { m_tableWindows->ShowQuenching(); }

TLightCurveForm* Ttrans430form::LightCurveForm() const { return m_tableWindows->LightCurve(); }

TQuenchingForm* Ttrans430form::QuenchingForm() const { return m_tableWindows->Quenching(); }

void Ttrans430form::Open1Click() {
  // Never in the middle of a command: a dialog or a message about a file must not hold up the
  // instrument's work. Opening is no command of the instrument and leaves the tool bar's notice.
  if (m_commandDepth > 0) return;
  const QStringList files = m_prompts.OpenFileNames(DataDir());
  if (!files.isEmpty()) OpenRecordFiles(files, m_prompts, this);
}

void Ttrans430form::OpenDroppedFiles(const QStringList& files) {
  if (m_commandDepth > 0) return;  // dropped while the instrument works: not taken
  OpenRecordFiles(files, m_prompts, this);
}

void Ttrans430form::FormClose() {
  if (m_closed) return;
  m_closed = true;
  TCommand command(*this);  // no command starts in the middle of the shutdown
  Guarded([this] {
    if (m_port->IsOpen()) UniCtrl.SetMode(mdLocal);
  });
  m_port->Close();
  m_state = TState::Ended;
}

void Ttrans430form::closeEvent(QCloseEvent* event) {
  if (m_commandDepth > 0) {
    // Held until the command ends: the shutdown's bytes must not come between a command's.
    m_closePending = true;
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}
