/*
 * Keeps the light curve and quenching windows in step with the record grid. Each window is made on
 * first show. TableChanged then hands every visible window the whole table, and SelectionChanged
 * hands it the rows to show. Hidden windows are skipped and catch up when shown again. A right
 * click on a grid row offers that row as the quenching window's dark reference.
 */
#include "table_windows.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSaveFile>

#include "light_curve.h"
#include "mem_grid.h"
#include "prompts.h"
#include "quenching_form.h"

// Row k is read with k as its place in the list. Rows that ReadRecord rejects are left out, so the
// result can be shorter than rows, and its indices need not match row numbers.
std::vector<TableRecord> TableRecords(const QList<QStringList>& rows) {
  std::vector<TableRecord> records;
  records.reserve(static_cast<std::size_t>(rows.size()));
  std::vector<std::string> texts;
  TableRecord r;
  for (qsizetype k = 0; k < rows.size(); ++k) {
    texts.clear();
    for (const QString& t : rows[k]) texts.push_back(t.toStdString());
    if (ReadRecord(texts, static_cast<std::size_t>(k), r)) records.push_back(r);
  }
  return records;
}

bool WriteTextFile(const QString& path, const std::string& text, TPrompts& prompts) {
  QSaveFile file(path);
  // The && chain stops at the first failure, so nothing is written after a failed open and nothing
  // is committed after a short write; cancelWriting then leaves any existing file at path as it
  // was.
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) &&
                       file.commit();
  if (!written) {
    file.cancelWriting();
    prompts.ErrorBox("Cannot write file " + path);
  }
  return written;
}

namespace {

// Raising and activating as well as showing brings a window that is already open but covered to
// the front.
void Present(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

TTableWindows::TTableWindows(TMemGrid& grid, TPrompts& prompts, QWidget* owner)
    : QObject(owner), m_grid(grid), m_prompts(prompts), m_owner(owner) {
  connect(m_grid.selectionModel(), &QItemSelectionModel::selectionChanged, this, &TTableWindows::SelectionChanged);
  m_grid.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&m_grid, &QWidget::customContextMenuRequested, this, &TTableWindows::ContextMenuRequested);
}

TTableWindows::~TTableWindows() = default;

void TTableWindows::ShowLightCurve() {
  if (m_lightCurve == nullptr) {
    m_lightCurve = new TLightCurveForm(m_prompts, m_owner);
    // SaveFolder is read at each call, so a folder function assigned after the window is made
    // still counts.
    m_lightCurve->StartFolder = [this] { return SaveFolder ? SaveFolder() : QString(); };
    if (WindowMade) WindowMade(*m_lightCurve);
  }
  Present(m_lightCurve);
  // TableChanged comes after Present because it feeds only visible windows; called before showing,
  // the new window would get nothing.
  TableChanged();
}

void TTableWindows::ShowQuenching() {
  if (m_quenching == nullptr) {
    m_quenching = new TQuenchingForm(m_prompts, m_owner);
    m_quenching->SaveFolder = [this] { return SaveFolder ? SaveFolder() : QString(); };
    if (WindowMade) WindowMade(*m_quenching);
  }
  Present(m_quenching);
  TableChanged();
}

void TTableWindows::UseAsReference(int row) {
  // Showing first makes sure m_quenching exists and holds the current table before the row is set.
  ShowQuenching();
  m_quenching->SetReferenceRow(row);
}

QList<int> TTableWindows::ShownRows() const {
  QList<int> rows = m_grid.SelectedRows();
  // With fewer than two rows selected, every row after the headings is shown: RowCount 5 gives 1,
  // 2, 3, 4.
  if (rows.size() < 2) {
    rows.clear();
    for (int r = 1; r < m_grid.RowCount(); ++r) rows.append(r);
  }
  return rows;
}

void TTableWindows::TableChanged() {
  const bool curve = m_lightCurve != nullptr && m_lightCurve->isVisible();
  const bool quench = m_quenching != nullptr && m_quenching->isVisible();
  if (!curve && !quench) return;
  const QList<QStringList> rows = m_grid.Texts();  // row k of the list is row k of the table
  if (curve) m_lightCurve->ShowTable(rows);
  if (quench) m_quenching->ShowTable(rows);
  SelectionChanged();
}

void TTableWindows::SelectionChanged() {
  const bool curve = m_lightCurve != nullptr && m_lightCurve->isVisible();
  const bool quench = m_quenching != nullptr && m_quenching->isVisible();
  if (!curve && !quench) return;
  const QList<int> shown = ShownRows();
  if (curve) {
    QList<QStringList> texts;
    for (int r : shown) texts.append(m_grid.RowTexts(r));
    m_lightCurve->ShowRecords(texts);
  }
  if (quench) m_quenching->ShowRows(shown);
}

void TTableWindows::ContextMenuRequested(const QPoint& pos) {
  const QModelIndex index = m_grid.indexAt(pos);
  if (!index.isValid()) return;
  const int row = index.row() + 1;  // the heading row is row 0 of the table
  delete m_menu;
  m_menu = new QMenu(&m_grid);
  m_menu->setObjectName("TableMenu");
  QAction* reference = m_menu->addAction("Use as dark reference");
  reference->setObjectName("UseAsReference");
  connect(reference, &QAction::triggered, this, [this, row] { UseAsReference(row); });
  // Deletion is deferred because the menu is still emitting its signal. The action's handler
  // captures the row by value, not the menu.
  connect(m_menu, &QMenu::aboutToHide, this, [this] {
    m_menu->deleteLater();
    m_menu = nullptr;
  });
  m_menu->popup(m_grid.viewport()->mapToGlobal(pos));
}
