/*
 * Works out quenching values for the records of the record table and shows them in a read-only
 * table and a time chart. ShowTable parses the table's rows into records and refills the
 * dark-reference chooser, so that item k is record k. Compute then runs ComputeQuenching against
 * the chosen reference, sets the Fv/Fm and warning labels, and redraws through ShowValues and
 * DrawChart. m_shown holds the record-table rows to list; ShowRows narrows it without recomputing.
 * TQuenchModel holds pointers into m_quenching.Rows, so SetRows must follow every change to
 * m_quenching.
 */
#include "quenching_form.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

#include "chart_base.h"
#include "number_text.h"
#include "prompts.h"
#include "table_windows.h"
#include "window_parts.h"

namespace {

// Mark shapes handed to TChartBase::Mark: squares for NPQ points, circles for Y(II) points.
constexpr Byte CircleMark = 3;
constexpr Byte SquareMark = 4;
const QColor NpqColor{200, 0, 0};
const QColor YieldColor{0, 0, 160};
// Background of a value cell whose RangeNote is not empty.
const QColor OutOfRange{255, 224, 160};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void TQuenchModel::SetRows(std::vector<const QuenchRow*> rows) {
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

int TQuenchModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TQuenchModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns; }

QVariant TQuenchModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const QuenchRow& row = *m_rows[static_cast<std::size_t>(index.row())];
  const int c = index.column();
  // Columns 0 to 3 identify the record; the number and PAR are right-aligned, while date and time
  // keep the default alignment.
  if (c < 4) {
    if (role == Qt::DisplayRole) {
      switch (c) {
        case 0:
          return row.RecNo;
        case 1:
          return Q(row.Date);
        case 2:
          return Q(row.Time);
        default:
          return Q(row.Par);
      }
    }
    if (role == Qt::TextAlignmentRole && c != 1 && c != 2) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  // Column 4 shows Values[0], so value columns follow QuenchNames in order.
  const QuenchValue& v = row.Values[static_cast<std::size_t>(c - 4)];
  switch (role) {
    case Qt::DisplayRole:
      return Q(v.Text());
    case Qt::ToolTipRole:
      // With no value, the tooltip gives the reason; an out-of-range value is named and given its
      // note; otherwise there is no tooltip.
      if (!v.Has) return "No value: " + Q(v.Reason);
      if (!v.RangeNote.empty()) return QString(QuenchNames[static_cast<std::size_t>(c - 4)]) + " " + Q(v.RangeNote);
      return {};
    case Qt::BackgroundRole:
      return v.RangeNote.empty() ? QVariant() : QVariant(OutOfRange);
    case Qt::TextAlignmentRole:
      return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TQuenchModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  static const char* const first[4] = {"No.", "Date", "Time", "PAR"};
  if (section < 4) return first[section];
  return QuenchNames[static_cast<std::size_t>(section - 4)];
}

TQuenchingForm::TQuenchingForm(TPrompts& prompts, QWidget* parent) : QWidget(parent, Qt::Window), m_prompts(prompts) {
  setObjectName("QuenchingForm");
  setWindowTitle("Quenching");

  ReferenceBox = new QComboBox(this);
  ReferenceBox->setObjectName("ReferenceBox");
  ReferenceBox->setToolTip("The dark-adapted record: its Ft is Fo and its Fm' is Fm");
  // As wide as a record's line, without measuring every line of a long table.
  ReferenceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ReferenceBox->setMinimumContentsLength(34);
  FvFmLabel = new QLabel(this);
  FvFmLabel->setObjectName("FvFmLabel");
  WarningLabel = new QLabel(this);
  WarningLabel->setObjectName("WarningLabel");
  WarningLabel->setWordWrap(true);
  WarningLabel->setStyleSheet("color: rgb(170, 0, 0)");

  ValueModel = new TQuenchModel(this);
  ValueView = new QTableView(this);
  ValueView->setObjectName("ValueView");
  ValueView->setModel(ValueModel);
  ValueView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ValueView->setSelectionMode(QAbstractItemView::NoSelection);
  ValueView->verticalHeader()->hide();
  ValueView->verticalHeader()->setDefaultSectionSize(21);
  ValueView->horizontalHeader()->setDefaultSectionSize(58);
  ValueView->horizontalHeader()->setMinimumSectionSize(30);
  ValueView->setColumnWidth(0, 40);
  ValueView->setColumnWidth(1, 64);
  ValueView->setColumnWidth(2, 64);
  ValueView->setColumnWidth(3, 48);
  // Four identity columns (40 + 64 + 64 + 48 = 216), seven value columns at 58 (406) and 24 more
  // make 646 pixels.
  ValueView->setMinimumWidth(40 + 64 + 64 + 48 + 7 * 58 + 24);

  QuenchChart = new TChartBase(this);
  QuenchChart->setObjectName("QuenchChart");
  TChartSettings s;
  s.LRim = 52;
  s.RRim = 20;
  s.TRim = 20;
  s.BRim = 40;
  s.ChartColor = QColor(255, 255, 255);
  s.GridColor = QColor(128, 128, 128);
  s.MinTickX = 4;
  s.MinTickY = 4;
  s.IdAbscissa = "Time";
  s.IdOrdinate = QString();  // the caption names both series
  QuenchChart->SetSettings(s);
  QuenchChart->setMinimumSize(360, 260);

  CopyButton = PushButton(this, "CopyButton", "&Copy", "Copy the table as text (Ctrl+C)");
  SaveButton = PushButton(this, "SaveButton", "Save as &CSV...", "Save the table as a CSV file of its own");

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Dark reference", this));
  top->addWidget(ReferenceBox);
  top->addSpacing(12);
  top->addWidget(FvFmLabel);
  top->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(CopyButton);
  buttons->addWidget(SaveButton);
  auto* right = new QVBoxLayout;
  right->addWidget(QuenchChart, 1);
  right->addLayout(buttons);
  auto* middle = new QHBoxLayout;
  middle->addWidget(ValueView, 3);
  middle->addLayout(right, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(WarningLabel);
  layout->addLayout(middle, 1);
  resize(1000, 560);

  // ShowTable clears and refills the chooser, which emits this signal several times; m_filling
  // holds Compute back until the refill ends.
  connect(ReferenceBox, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_filling) Compute();
  });
  connect(CopyButton, &QPushButton::clicked, this, &TQuenchingForm::CopyTable);
  connect(SaveButton, &QPushButton::clicked, this, &TQuenchingForm::SaveClick);
  auto* copy = new QShortcut(QKeySequence::Copy, this);
  connect(copy, &QShortcut::activated, this, &TQuenchingForm::CopyTable);
  // With no records yet the chooser is empty, so Compute shows "No records."
  Compute();
}

// Returns -1 when nothing is chosen; otherwise the record-table row of chooser item index, which
// is record index.
int TQuenchingForm::ReferenceRow() const {
  const int index = ReferenceBox->currentIndex();
  return index < 0 ? -1 : static_cast<int>(m_records[static_cast<std::size_t>(index)].Row);
}

void TQuenchingForm::ShowTable(const QList<QStringList>& rows) {
  // The reference stays the same record when it is still in the table (the same number, date and
  // time); otherwise the first record with the actinic light off.
  const int oldRow = ReferenceRow();
  const TableRecord* old = nullptr;
  for (const TableRecord& r : m_records)
    if (static_cast<int>(r.Row) == oldRow) old = &r;
  // When there was no reference, the key is never compared: the search loop stops at once on old
  // == nullptr.
  const auto key =
      old ? std::make_tuple(old->RecNo, old->Date, old->Time) : std::make_tuple(0, std::string(), std::string());
  std::vector<TableRecord> records = TableRecords(rows);
  int chosen = -1;
  for (std::size_t k = 0; k < records.size() && old != nullptr; ++k)
    if (std::make_tuple(records[k].RecNo, records[k].Date, records[k].Time) == key) {
      chosen = static_cast<int>(k);
      break;
    }
  // DefaultReference may find nothing, and chosen then stays -1, so the chooser shows no
  // selection.
  if (chosen < 0)
    if (const auto d = DefaultReference(records)) chosen = static_cast<int>(*d);
  m_records = std::move(records);
  m_shown.clear();
  // A new table shows all its records again, dropping any narrowing done by ShowRows.
  for (const TableRecord& r : m_records) m_shown.append(static_cast<int>(r.Row));

  m_filling = true;
  // Item k of the chooser is record k.
  ReferenceBox->clear();
  QStringList items;
  items.reserve(static_cast<qsizetype>(m_records.size()));
  for (const TableRecord& r : m_records) {
    // AL is shown without decimals, and as "?" when it is not a finite number.
    const QString al = std::isfinite(r.Al) ? Q(FixedText(r.Al, 0)) : QString("?");
    items.append(QString("No. %1   %2 %3   AL %4").arg(r.RecNo).arg(Q(r.Date), Q(r.Time), al));
  }
  ReferenceBox->addItems(items);
  ReferenceBox->setCurrentIndex(chosen);
  m_filling = false;
  // One Compute after the whole refill, in place of the signals m_filling held back.
  Compute();
}

// Only filters the rows already computed; rows are record-table row numbers.
void TQuenchingForm::ShowRows(const QList<int>& rows) {
  m_shown = rows;
  ShowValues();
  DrawChart();
}

// Choosing a different item fires currentIndexChanged, which runs Compute; a row held by no record
// leaves the choice as it was.
void TQuenchingForm::SetReferenceRow(int row) {
  for (std::size_t k = 0; k < m_records.size(); ++k)
    if (static_cast<int>(m_records[k].Row) == row) ReferenceBox->setCurrentIndex(static_cast<int>(k));
}

void TQuenchingForm::Compute() {
  const int index = ReferenceBox->currentIndex();
  // Cleared first, so no rows of an earlier reference remain when nothing is chosen.
  m_quenching = {};
  if (index >= 0) m_quenching = ComputeQuenching(m_records, m_records[static_cast<std::size_t>(index)]);
  if (index < 0) {
    FvFmLabel->clear();
    WarningLabel->setText(m_records.empty() ? "No records."
                                            : "No record with the actinic light off (AL 0): choose the "
                                              "dark-adapted reference.");
  } else {
    const QuenchValue& fvfm = m_quenching.Reference.FvFm;
    FvFmLabel->setText("Fv/Fm " + (fvfm.Has ? Q(fvfm.Text()) : "none (" + Q(fvfm.Reason) + ")"));
    QString warning = Q(m_quenching.Reference.Warning);
    // The range note is appended to the reference's own warning, with a space between them when
    // both are present.
    if (fvfm.Has && !fvfm.RangeNote.empty())
      warning += (warning.isEmpty() ? "" : " ") + QString("Fv/Fm of the reference is ") + Q(fvfm.RangeNote) + ".";
    WarningLabel->setText(warning);
  }
  // Hidden when empty, so the label takes no room in the layout.
  WarningLabel->setVisible(!WarningLabel->text().isEmpty());
  ShowValues();
  DrawChart();
}

std::vector<const QuenchRow*> TQuenchingForm::ShownRows() const {
  // The result keeps the order of m_quenching.Rows, not the order of m_shown.
  const std::set<int> shown(m_shown.begin(), m_shown.end());
  std::vector<const QuenchRow*> rows;
  for (const QuenchRow& r : m_quenching.Rows)
    if (shown.count(static_cast<int>(r.Row)) != 0) rows.push_back(&r);
  return rows;
}

void TQuenchingForm::ShowValues() { ValueModel->SetRows(ShownRows()); }

void TQuenchingForm::DrawChart() {
  TChartBase& c = *QuenchChart;
  c.Clear();
  struct Point {
    double T, Npq, Yield;
    bool HasNpq, HasYield;
  };
  std::vector<Point> points;
  long long t0 = 0, t1 = 0;
  bool any = false;
  std::size_t k = 0;
  const std::vector<const QuenchRow*> rows = ShownRows();
  for (const QuenchRow* row : rows) {
    while (k < m_records.size() && m_records[k].Row < row->Row) ++k;
    if (k >= m_records.size() || !m_records[k].Timed) continue;
    const long long s = m_records[k].Seconds;
    // The first timed point sets both t0 and t1.
    if (!any) t0 = t1 = s;
    t0 = std::min(t0, s);
    t1 = std::max(t1, s);
    any = true;
    const QuenchValue &npq = row->Values[qcNPQ], &yield = row->Values[qcYII];
    points.push_back({static_cast<double>(s), npq.Value, yield.Value, npq.Has, yield.Has});
  }
  // Minutes since the first record; hours for longer series.
  const double unit = t1 - t0 > 3 * 3600 ? 3600.0 : 60.0;
  // The y range always spans at least 0 to 1 and widens to take in every value present.
  double lo = 0.0, hi = 1.0;
  for (const Point& p : points) {
    if (p.HasNpq) lo = std::min(lo, p.Npq), hi = std::max(hi, p.Npq);
    if (p.HasYield) lo = std::min(lo, p.Yield), hi = std::max(hi, p.Yield);
  }
  TChartSettings s = c.Settings();
  s.IdAbscissa = any ? "Time since first record, " + QString(unit == 60.0 ? "min" : "h") : QString("Time");
  c.SetSettings(s);
  const double span = static_cast<double>(t1 - t0) / unit;
  // With one timed point, or none, the span is 0, and the x range becomes 0 to 1.
  c.SetRangesAround(0.0, span > 0.0 ? span : 1.0, lo, hi);
  c.SetCaption("NPQ (red squares), Y(II) (blue circles)");
  // Two passes: NPQ in red with squares, then Y(II) in blue with circles. Each series is one line
  // through its points in row order, and points without a value are skipped, so the line joins
  // across them.
  for (const bool npq : {true, false}) {
    s = c.Settings();
    s.DataColor = npq ? NpqColor : YieldColor;
    c.SetSettings(s);
    bool first = true;
    for (const Point& p : points) {
      if (!(npq ? p.HasNpq : p.HasYield)) continue;
      const double x = (p.T - static_cast<double>(t0)) / unit, y = npq ? p.Npq : p.Yield;
      if (first)
        c.MoveTo(x, y);
      else
        c.DrawTo(x, y);
      c.Mark(x, y, npq ? SquareMark : CircleMark);
      first = false;
    }
  }
}

// Holds the reference and only the rows now shown, for the copied and saved text.
Quenching TQuenchingForm::ShownQuenching() const {
  Quenching shown;
  shown.Reference = m_quenching.Reference;
  for (const QuenchRow* r : ShownRows()) shown.Rows.push_back(*r);
  return shown;
}

// Tab-separated with "\n" line ends for the clipboard; SaveClick writes the same rows with commas
// and "\r\n".
QString TQuenchingForm::TableText() const { return Q(QuenchingText(ShownQuenching(), '\t', "\n")); }

void TQuenchingForm::CopyTable() { QApplication::clipboard()->setText(TableText()); }

void TQuenchingForm::SaveClick() {
  // With no SaveFolder set, an empty folder is passed and the dialog chooses where to open.
  const QString name = m_prompts.SaveFileName(SaveFolder ? SaveFolder() : QString());
  // An empty name means the dialog was cancelled.
  if (name.isEmpty()) return;
  WriteTextFile(name, QuenchingText(ShownQuenching(), ',', "\r\n"), m_prompts);
}
