/*
 * Maps the table's row numbers, which count the heading row, onto the QTableWidget underneath. Row
 * 0 is the horizontal header item of each column, and table row r of 1 or more is widget row r -
 * 1. Every accessor adds or subtracts that one: RowCount, SetRowCount, Cell, SetCell and
 * SelectedRows. Cells are read and written as plain text; Texts and RowTexts gather them row by
 * row, the heading row first.
 */
#include "mem_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>

#include "records.h"

// The heading row lives in the header, so InitialRows - 1 widget rows make RowCount() report
// InitialRows (512).
TMemGrid::TMemGrid(QWidget* parent) : QTableWidget(InitialRows - 1, Columns, parent) {
  setObjectName("MemGrid");
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setFocusPolicy(Qt::NoFocus);  // out of the Tab order
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(RowHeight);

  QHeaderView* heading = horizontalHeader();
  heading->setSectionsClickable(false);
  heading->setSectionResizeMode(QHeaderView::Fixed);
  heading->setHighlightSections(false);
  heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading->setMinimumSectionSize(1);
  heading->setFixedHeight(RowHeight);
  QFont headingFont = font();  // the program's font at 11 pixels
  headingFont.setPixelSize(11);
  heading->setFont(headingFont);
  // Each column gets a header item here, so SetCell(c, 0, …) can write through
  // horizontalHeaderItem without finding none.
  for (int c = 0; c < Columns; ++c) {
    setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
    setColumnWidth(c, DefaultColWidth);
  }
}

void TMemGrid::SetHeadings() {
  // Widths once the headings are in: all twelve columns fit the table's width.
  static constexpr int widths[Columns] = {34, 64, 64, 52, 52, 52, 52, 52, 52, 52, 52, 52};
  for (int c = 0; c < Columns; ++c) {
    SetColWidth(c, widths[c]);
    SetCell(c, 0, QString::fromStdString(RecordHeadings[static_cast<size_t>(c)]));
  }
}

// The count includes the heading row: SetRowCount(10) leaves 9 record rows, and any count of 1 or
// less leaves none.
void TMemGrid::SetRowCount(int rows) { setRowCount(rows > 1 ? rows - 1 : 0); }

QString TMemGrid::Cell(int column, int row) const {
  // A record cell that was never written has no item and reads as an empty text.
  const QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
  return cell ? cell->text() : QString();
}

void TMemGrid::SetCell(int column, int row, const QString& text) {
  if (row == 0) {
    horizontalHeaderItem(column)->setText(text);
    return;
  }
  // Items are made on the first write to a cell and reused after that.
  if (QTableWidgetItem* cell = item(row - 1, column)) {
    cell->setText(text);
  } else {
    setItem(row - 1, column, new QTableWidgetItem(text));
  }
}

QList<QStringList> TMemGrid::Texts() const {
  QList<QStringList> rows;
  rows.reserve(RowCount());
  for (int r = 0; r < RowCount(); ++r) rows.append(RowTexts(r));
  return rows;
}

QStringList TMemGrid::RowTexts(int row) const {
  QStringList texts;
  texts.reserve(Columns);
  for (int c = 0; c < Columns; ++c) texts.append(Cell(c, row));
  return texts;
}

QList<int> TMemGrid::SelectedRows() const {
  QList<int> rows;
  // selectedRows comes back in selection order and counts widget rows; adding one gives table
  // rows, and the sort restores table order.
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row() + 1);
  std::sort(rows.begin(), rows.end());
  return rows;
}
