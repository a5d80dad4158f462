/*
 * Builds and runs the light curve window. LightRecords turns table rows into records with PAR,
 * ETR, Yield and time. Redraw fits the chosen model to the shown records and refreshes the
 * parameter table and the three charts. FitCurves cuts the whole table into curves with the
 * current gap and fits each one for the Curves list. ShowRecords and ShowTable are the two ways
 * rows come in; a model change redoes both fits, while a gap change redoes only the list.
 */
#include "light_curve.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "chart_base.h"
#include "number_text.h"
#include "prompts.h"
#include "record_columns.h"
#include "save_folder.h"
#include "table_windows.h"
#include "window_parts.h"

namespace {

// The fitted curve is drawn as 200 straight pieces, from PAR 0 to the chart's right edge.
constexpr int CurveSteps = 200;
constexpr Byte CircleMark = 3;
constexpr Byte SquareMark = 4;
const QColor PointColor{0, 0, 160};
const QColor CurveColor{200, 0, 0};
const QColor ChartWhite{255, 255, 255};
const QColor GridGray{128, 128, 128};

// Spaces around the text are allowed. A text that is not a number, or that gives an infinite or
// NaN value, is refused, so no such value reaches a fit or a chart range.
bool Number(const QString& text, double& value) {
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(value);
}

// "dd.mm.yy" and "hh:mm:ss" of a record; the instrument's years are those of this century.
QDateTime RecordTime(const QString& date, const QString& time) {
  // Worked example: "05.03.24" and "13:07:09" give 5 March 2024 at 13:07:09. A part that is not a
  // number, a day that does not exist such as 31.02, or a time that does not match hh:mm:ss gives
  // an invalid QDateTime.
  const QStringList d = date.trimmed().split('.');
  if (d.size() != 3) return {};
  bool okD = false, okM = false, okY = false;
  const QDate day(2000 + d[2].toInt(&okY), d[1].toInt(&okM), d[0].toInt(&okD));
  const QTime clock = QTime::fromString(time.trimmed(), "hh:mm:ss");
  if (!okD || !okM || !okY || !day.isValid() || !clock.isValid()) return {};
  return QDateTime(day, clock);
}

// All three charts share these settings. Only the axis names differ, and DrawCurve and DrawSeries
// later change colour and line width on copies of them.
TChartSettings ChartSettings(const QString& abscissa, const QString& ordinate) {
  TChartSettings s;
  s.LRim = 52;
  s.RRim = 20;
  s.TRim = 20;
  s.BRim = 40;
  s.ChartColor = ChartWhite;
  s.GridColor = GridGray;
  s.MinTickX = 4;
  s.MinTickY = 4;
  s.IdAbscissa = abscissa;
  s.IdOrdinate = ordinate;
  return s;
}

// The chart is owned by parent and is deleted with it. The 300 x 220 minimum suits the two lower
// charts; the constructor raises it for the curve chart.
TChartBase* MakeChart(QWidget* parent, const char* name, const QString& abscissa, const QString& ordinate) {
  auto* chart = new TChartBase(parent);
  chart->setObjectName(name);
  chart->SetSettings(ChartSettings(abscissa, ordinate));
  chart->setMinimumSize(300, 220);
  return chart;
}

}  // namespace

// A row is kept only when it reaches the ETR column, its record number is an integer, and its PAR
// and ETR are finite numbers; other rows are skipped without notice. A Yield that does not parse
// becomes NaN; the record still stays, and the Yield chart leaves it out.
std::vector<TLightRecord> LightRecords(const QList<QStringList>& rows) {
  std::vector<TLightRecord> records;
  for (const QStringList& row : rows) {
    if (row.size() <= ColEtr) continue;
    bool ok = false;
    TLightRecord r;
    r.RecNo = row[ColNo].trimmed().toInt(&ok);
    if (!ok || !Number(row[ColPar], r.Par) || !Number(row[ColEtr], r.Etr)) continue;
    if (!Number(row[ColYield], r.Yield)) r.Yield = std::nan("");
    r.When = RecordTime(row[ColDate], row[ColTime]);
    records.push_back(r);
  }
  return records;
}

TLightCurveForm::TLightCurveForm(TPrompts& prompts, QWidget* parent) : QWidget(parent, Qt::Window), m_prompts(prompts) {
  setObjectName("LightCurveForm");
  setWindowTitle("Light curve");

  // The three charts share one parent so that SaveCharts can render or grab them together as one
  // picture. Filling the background makes that picture opaque.
  m_charts = new QWidget(this);
  m_charts->setObjectName("Charts");
  m_charts->setAutoFillBackground(true);
  CurveChart = MakeChart(m_charts, "CurveChart", "PAR", "ETR");
  CurveChart->setMinimumSize(420, 320);
  YieldChart = MakeChart(m_charts, "YieldChart", "Time", "Yield");
  EtrChart = MakeChart(m_charts, "EtrChart", "Time", "ETR");
  auto* chartLayout = new QGridLayout(m_charts);
  chartLayout->setContentsMargins(0, 0, 0, 0);
  // The curve chart spans both columns on top, with Yield and ETR side by side below it. Stretch
  // factors of 3 and 2 give the top row three fifths of any extra height.
  chartLayout->addWidget(CurveChart, 0, 0, 1, 2);
  chartLayout->addWidget(YieldChart, 1, 0);
  chartLayout->addWidget(EtrChart, 1, 1);
  chartLayout->setRowStretch(0, 3);
  chartLayout->setRowStretch(1, 2);

  ModelBox = new QComboBox(this);
  ModelBox->setObjectName("ModelBox");
  // Each item carries the model's number as its data. Model and SetModel convert through that
  // data, so the order of the items does not matter.
  for (LightModel model : LightModels) ModelBox->addItem(ModelName(model), static_cast<int>(model));
  RecordsLabel = new QLabel(this);
  RecordsLabel->setObjectName("RecordsLabel");
  RecordsLabel->setWordWrap(true);
  ValueTable = new QTableWidget(0, 2, this);
  ValueTable->setObjectName("ValueTable");
  ValueTable->setHorizontalHeaderLabels({"Value", "Std. error"});
  ValueTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ValueTable->setSelectionMode(QAbstractItemView::NoSelection);
  ValueTable->setFocusPolicy(Qt::NoFocus);
  ValueTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ValueTable->verticalHeader()->setDefaultSectionSize(21);
  Message = new QLabel(this);
  Message->setObjectName("Message");
  Message->setWordWrap(true);
  CopyButton = PushButton(this, "CopyButton", "&Copy", "Copy the fit as text (Ctrl+C)");
  SaveButton = PushButton(this, "SaveButton", "&Save charts...", "Save the charts as PNG or PDF");

  auto* side = new QVBoxLayout;
  side->addWidget(new QLabel("Model", this));
  side->addWidget(ModelBox);
  side->addWidget(RecordsLabel);
  side->addWidget(ValueTable, 1);
  side->addWidget(Message);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CopyButton);
  buttons->addWidget(SaveButton);
  side->addLayout(buttons);
  GapBox = new QSpinBox(this);
  GapBox->setObjectName("GapBox");
  GapBox->setRange(1, 86400);
  GapBox->setValue(static_cast<int>(DefaultCurveGap));
  GapBox->setSuffix(" s");
  GapBox->setToolTip("The longest time between two records of one light curve");
  // The list has one column fewer than the headings, because the first field, the curve's number,
  // becomes the row heading.
  CurveList = new QTableWidget(0, static_cast<int>(CurveHeadings().size()) - 1, this);
  CurveList->setObjectName("CurveList");
  QStringList headings;
  for (const std::string& h : CurveHeadings()) headings.append(QString::fromStdString(h));
  headings.removeFirst();  // the curve's number is the row's heading
  CurveList->setHorizontalHeaderLabels(headings);
  CurveList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CurveList->setSelectionBehavior(QAbstractItemView::SelectRows);
  CurveList->setSelectionMode(QAbstractItemView::SingleSelection);
  CurveList->verticalHeader()->setDefaultSectionSize(21);
  CurveList->horizontalHeader()->setStretchLastSection(true);
  CurveList->horizontalHeader()->setResizeContentsPrecision(200);  // a long list is not measured line by line
  CurveList->setMinimumHeight(150);
  CurvesMessage = new QLabel(this);
  CurvesMessage->setObjectName("CurvesMessage");
  CopyCurvesButton =
      PushButton(this, "CopyCurvesButton", "Cop&y curves", "Copy every curve's line as text (Ctrl+C in the list)");
  SaveCurvesButton =
      PushButton(this, "SaveCurvesButton", "Save as CS&V...", "Save every curve's line as a CSV file of its own");
  auto* curvesBar = new QHBoxLayout;
  curvesBar->addWidget(new QLabel("Curves", this));
  curvesBar->addSpacing(12);
  curvesBar->addWidget(new QLabel("Gap at most", this));
  curvesBar->addWidget(GapBox);
  curvesBar->addSpacing(12);
  curvesBar->addWidget(CurvesMessage, 1);
  curvesBar->addWidget(CopyCurvesButton);
  curvesBar->addWidget(SaveCurvesButton);

  auto* upper = new QHBoxLayout;
  upper->addWidget(m_charts, 1);
  upper->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(upper, 1);
  layout->addLayout(curvesBar);
  layout->addWidget(CurveList);
  ValueTable->setFixedWidth(290);
  resize(980, 740);

  // A new model refits both the shown records and every curve. The gap only changes how the table
  // is cut into curves, so its box refits only the list.
  connect(ModelBox, &QComboBox::currentIndexChanged, this, [this] {
    Redraw();
    FitCurves();
  });
  connect(CopyButton, &QPushButton::clicked, this, &TLightCurveForm::CopyFit);
  connect(SaveButton, &QPushButton::clicked, this, &TLightCurveForm::SaveChartsClick);
  connect(GapBox, &QSpinBox::valueChanged, this, &TLightCurveForm::FitCurves);
  // cellClicked passes the row and the column; only the row is used.
  connect(CurveList, &QTableWidget::cellClicked, this, [this](int row) { ShowCurve(row); });
  connect(CopyCurvesButton, &QPushButton::clicked, this, &TLightCurveForm::CopyCurves);
  connect(SaveCurvesButton, &QPushButton::clicked, this, &TLightCurveForm::SaveCurvesClick);
  auto* copy = new QShortcut(QKeySequence::Copy, this);
  // In the Curves list Ctrl+C copies the curves, anywhere else the fit.
  connect(copy, &QShortcut::activated, this, [this] {
    if (CurveList->hasFocus())
      CopyCurves();
    else
      CopyFit();
  });
  // Fills the window once with no records, so the labels and charts show their empty state before
  // any rows arrive.
  Redraw();
  FitCurves();
}

// Reads the data of the current item. With no item chosen, the data is invalid and toInt gives 0.
LightModel TLightCurveForm::Model() const { return static_cast<LightModel>(ModelBox->currentData().toInt()); }

// findData gives -1 for a model that is not in the box, and that clears the choice. A change of
// index fires the refits connected in the constructor; choosing the current model again fires
// nothing.
void TLightCurveForm::SetModel(LightModel model) {
  ModelBox->setCurrentIndex(ModelBox->findData(static_cast<int>(model)));
}

// Replaces only the records that are plotted and fitted; the Curves list stays as it is.
void TLightCurveForm::ShowRecords(const QList<QStringList>& rows) {
  m_records = LightRecords(rows);
  Redraw();
}

// The raw rows are kept next to the parsed records, because ShowCurve maps a curve's records back
// to full table rows through each record's Row.
void TLightCurveForm::ShowTable(const QList<QStringList>& rows) {
  m_table = rows;
  m_tableRecords = TableRecords(rows);
  FitCurves();
}

// The list is rebuilt from the stored table records each time, with the current model and gap.
// Each line's first field becomes the row heading, and the rest move one column to the left.
void TLightCurveForm::FitCurves() {
  m_curves = FitLightCurves(Model(), m_tableRecords, GapBox->value());
  CurveList->clearContents();
  CurveList->setRowCount(static_cast<int>(m_curves.size()));
  for (int r = 0; r < CurveList->rowCount(); ++r) {
    const std::vector<std::string> fields = CurveFields(m_curves[static_cast<std::size_t>(r)], r + 1);
    CurveList->setVerticalHeaderItem(r, new QTableWidgetItem(QString::fromStdString(fields[0])));
    for (std::size_t c = 1; c < fields.size(); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(fields[c]));
      if (c + 1 == fields.size()) item->setToolTip(item->text());  // the words may not fit the column
      CurveList->setItem(r, static_cast<int>(c) - 1, item);
    }
  }
  CurveList->resizeColumnsToContents();
  const std::size_t ok = static_cast<std::size_t>(
      std::count_if(m_curves.begin(), m_curves.end(), [](const CurveFit& c) { return c.Fit.Ok; }));
  // Worked example: three curves, two of them fitted, read "3 curves, 2 fitted"; a single curve
  // reads "1 curve".
  CurvesMessage->setText(
      m_curves.empty()
          ? QString("No light curves: no run of records at most %1 s apart with four rising PAR values.")
                .arg(GapBox->value())
          : QString("%1 %2, %3 fitted").arg(m_curves.size()).arg(m_curves.size() == 1 ? "curve" : "curves").arg(ok));
}

// An index outside the list is ignored. The curve's records from First to Last, both included,
// lead through Row back to the rows kept by ShowTable. They go through LightRecords just as
// ShowRecords' rows do, so the plot replaces the one from the table selection.
void TLightCurveForm::ShowCurve(int k) {
  if (k < 0 || k >= static_cast<int>(m_curves.size())) return;
  const FoundCurve& c = m_curves[static_cast<std::size_t>(k)].Curve;
  QList<QStringList> rows;
  for (std::size_t r = c.First; r <= c.Last; ++r) rows.append(m_table[static_cast<qsizetype>(m_tableRecords[r].Row)]);
  m_records = LightRecords(rows);
  Redraw();
  // Redraw has just written the records label, so the curve's number is put in front of it: index
  // 1 shows "Curve 2: Records ...".
  RecordsLabel->setText(QString("Curve %1: ").arg(k + 1) + RecordsLabel->text());
  // Marks the line when the curve is chosen from code rather than by a click.
  CurveList->selectRow(k);
}

// The leading :: calls the free function of the same name, not this member.
QString TLightCurveForm::CurvesText() const { return QString::fromStdString(::CurvesText(m_curves, '\t', "\n")); }

void TLightCurveForm::CopyCurves() { QApplication::clipboard()->setText(CurvesText()); }

void TLightCurveForm::SaveCurvesClick() {
  // Opens in the owner's StartFolder if one is set, otherwise in SaveStartFolder's choice. An
  // empty name means the dialog was cancelled, and nothing is written.
  const QString name = m_prompts.SaveFileName(StartFolder ? StartFolder() : SaveStartFolder(QString()));
  // The file holds the same lines as the copy, but comma-separated and with CR LF line ends.
  if (!name.isEmpty()) WriteTextFile(name, ::CurvesText(m_curves, ',', "\r\n"), m_prompts);
}

// Recomputes everything shown from m_records, keeping record order for the fit points. The order
// of steps matters: FillValues and DrawCurve read the m_fit set here.
void TLightCurveForm::Redraw() {
  m_points.clear();
  for (const TLightRecord& r : m_records) m_points.push_back({r.RecNo, r.Par, r.Etr});
  m_fit = FitLightCurve(Model(), m_points);
  std::vector<int> numbers;
  for (const LightPoint& p : m_points) numbers.push_back(p.RecNo);
  RecordsLabel->setText(m_points.empty() ? QString("No records with PAR and ETR.")
                                         : "Records " + QString::fromStdString(RecordRanges(numbers)));
  FillValues();
  DrawCurve();
  DrawSeries();
}

void TLightCurveForm::FillValues() {
  // Spans are cleared before the rows are rebuilt, so a span from an earlier fit does not cover a
  // row that now holds numbers. With no fit, the table stays empty and Message shows the problem.
  ValueTable->clearSpans();
  ValueTable->setRowCount(0);
  if (m_fit.Ok) {
    ValueTable->setRowCount(static_cast<int>(m_fit.Values.size()));
    for (int r = 0; r < ValueTable->rowCount(); ++r) {
      const FitValue& v = m_fit.Values[static_cast<std::size_t>(r)];
      ValueTable->setVerticalHeaderItem(r, new QTableWidgetItem(QString::fromStdString(v.Name)));
      ValueTable->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(v.ValueText())));
      ValueTable->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(v.StdErrText())));
      // Words in place of a value take the width of both columns.
      if (!v.Words.empty()) ValueTable->setSpan(r, 0, 1, 2);
    }
  }
  Message->setText(QString::fromStdString(m_fit.Ok ? m_fit.Remark : m_fit.Problem));
}

// The ranges start at PAR 0 and at ETR 0, or at the lowest negative ETR. The tops get 2 % and 8 %
// of headroom. Worked example: a largest PAR of 1200 and a largest ETR of 50 give 0 to 1224 and 0
// to 54. With no positive values, the tops fall back to 100 and 10.
void TLightCurveForm::DrawCurve() {
  TChartBase& c = *CurveChart;
  c.Clear();
  double maxPar = 0.0, maxEtr = 0.0, minEtr = 0.0;
  for (const LightPoint& p : m_points) {
    maxPar = std::max(maxPar, p.Par);
    maxEtr = std::max(maxEtr, p.Etr);
    minEtr = std::min(minEtr, p.Etr);
  }
  c.SetRangesAround(0.0, maxPar > 0.0 ? maxPar * 1.02 : 100.0, minEtr, maxEtr > 0.0 ? maxEtr * 1.08 : 10.0);
  c.SetCaption(QString(ModelName(Model())) + (m_fit.Ok ? "" : ": no fit"));
  // The curve first, so that the points stay visible on it.
  TChartSettings s = c.Settings();
  if (m_fit.Ok) {
    s.DataColor = CurveColor;
    s.LineWidth = 2;
    c.SetSettings(s);
    for (int k = 0; k <= CurveSteps; ++k) {
      // RangeHiX comes from the settings read after SetRangesAround. With a RangeHiX of 1224, each
      // of the 200 pieces spans 6.12 PAR.
      const double i = s.RangeHiX * k / CurveSteps;
      const double etr = m_fit.Evaluate(i);
      if (k == 0)
        c.MoveTo(i, etr);
      else
        c.DrawTo(i, etr);
    }
  }
  // The points are drawn after the curve with a thin line, so they sit on top of it.
  s.DataColor = PointColor;
  s.LineWidth = 1;
  c.SetSettings(s);
  for (const LightPoint& p : m_points) c.Mark(p.Par, p.Etr, SquareMark);
}

void TLightCurveForm::DrawSeries() {
  // Only records with a valid time are plotted. stable_sort keeps table order among records with
  // the same time.
  std::vector<const TLightRecord*> timed;
  for (const TLightRecord& r : m_records)
    if (r.When.isValid()) timed.push_back(&r);
  std::stable_sort(timed.begin(), timed.end(),
                   [](const TLightRecord* a, const TLightRecord* b) { return a->When < b->When; });
  // Minutes since the first record; hours or days for longer series.
  double unit = 60.0;
  QString unitName = "min";
  if (!timed.empty()) {
    const qint64 span = timed.front()->When.secsTo(timed.back()->When);
    if (span > 3 * 86400) {
      unit = 86400.0;
      unitName = "d";
    } else if (span > 3 * 3600) {
      unit = 3600.0;
      unitName = "h";
    }
  }
  const QString abscissa = timed.empty()
                               ? QString("Time")
                               : "Time since " + timed.front()->When.toString("dd.MM.yy hh:mm:ss") + ", " + unitName;
  const double span = timed.empty() ? 1.0 : static_cast<double>(timed.front()->When.secsTo(timed.back()->When)) / unit;

  for (TChartBase* chart : {YieldChart, EtrChart}) {
    const bool yield = chart == YieldChart;
    chart->Clear();
    TChartSettings s = chart->Settings();
    s.IdAbscissa = abscissa;
    s.DataColor = PointColor;
    chart->SetSettings(s);
    // The Yield range starts at 0 to 1, so it always shows at least that band; the ETR range
    // starts at 0 to 0 and grows with the values.
    double lo = 0.0, hi = yield ? 1.0 : 0.0;
    for (const TLightRecord* r : timed) {
      const double v = yield ? r->Yield : r->Etr;
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    // A span of 0, from one record or from records that all share one time, widens to 1. Flat
    // values get one unit of height. ETR gets 8 % of headroom, and Yield gets none.
    chart->SetRangesAround(0.0, span > 0.0 ? span : 1.0, lo, hi > lo ? hi * (yield ? 1.0 : 1.08) : lo + 1.0);
    bool first = true;
    for (const TLightRecord* r : timed) {
      const double v = yield ? r->Yield : r->Etr;
      // A record without a finite value is skipped, and the line joins the points on either side
      // of it.
      if (!std::isfinite(v)) continue;
      const double t = static_cast<double>(timed.front()->When.secsTo(r->When)) / unit;
      if (first)
        chart->MoveTo(t, v);
      else
        chart->DrawTo(t, v);
      chart->Mark(t, v, CircleMark);
      first = false;
    }
  }
}

// The leading :: calls the free text function rather than this member.
QString TLightCurveForm::FitText() const { return QString::fromStdString(::FitText(m_fit, m_points)); }

void TLightCurveForm::CopyFit() { QApplication::clipboard()->setText(FitText()); }

void TLightCurveForm::SaveChartsClick() {
  const TChartFile file = m_prompts.ChartFileName(StartFolder ? StartFolder() : SaveStartFolder(QString()));
  if (file.Name.isEmpty()) return;
  const bool pdf = file.Format == TChartFormat::Pdf;
  const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("png");
  const QFileInfo given(file.Name);
  QString path = file.Name;
  // Worked examples for PDF: "data" and "data." both become "data.pdf", "Data.PDF" is kept as it
  // is, and "data.png" is refused.
  if (given.suffix().isEmpty()) {
    if (!path.endsWith(QLatin1Char('.'))) path += QLatin1Char('.');
    path += suffix;
  } else if (given.suffix().compare(suffix, Qt::CaseInsensitive) != 0) {
    // Another type's suffix would name a file whose contents it does not hold.
    m_prompts.Warning(
        QStringLiteral("The charts were not saved: the name \"%1\" does not end in \".%2\", the suffix of a %3.")
            .arg(given.fileName(), suffix, pdf ? QStringLiteral("PDF document") : QStringLiteral("PNG image")));
    return;
  }
  SaveCharts(path, file.Format);
}

// A single error box reports any failure: a PDF that cannot be opened or finished, or a PNG that
// cannot be saved.
void TLightCurveForm::SaveCharts(const QString& path, TChartFormat format) {
  bool written = false;
  if (format == TChartFormat::Pdf) {
    QPdfWriter pdf(path);
    pdf.setResolution(72);  // one pixel of the window is one point of the page
    // The page takes the size of the charts' widget in points, so a 700 x 540 widget gives a 700 x
    // 540 pt page.
    pdf.setPageSize(QPageSize(QSizeF(m_charts->size()), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (painter.begin(&pdf)) {
      m_charts->render(&painter);
      written = painter.end();
    }
  } else {
    written = m_charts->grab().save(path, "PNG");
  }
  if (!written) m_prompts.ErrorBox("Cannot write file " + path);
}
