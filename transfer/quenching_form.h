#pragma once
// The quenching window: every record's Y(II), NPQ, Y(NPQ), Y(NO), qP, qN and qL against a dark-
// adapted reference record the user chooses, and NPQ and Y(II) over the records' date and time. Not
// modal; it follows the table (TTableWindows hands it the table and its selection). Ctrl+C copies the
// table as tab-separated text; "Save as CSV..." writes it to a file of its own.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "quenching.h"
#include "table_records.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TChartBase;
class TPrompts;

// The rows of the window's table: No., Date, Time, PAR and the seven values. A value outside its
// usual range is shaded and says why in its tool tip; a missing one says why it is missing.
class TQuenchModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;
  static constexpr int Columns = 4 + QuenchColumns;

  void SetRows(std::vector<const QuenchRow*> rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<const QuenchRow*> m_rows;
};

class TQuenchingForm : public QWidget {
  Q_OBJECT

 public:
  explicit TQuenchingForm(TPrompts& prompts, QWidget* parent = nullptr);

  // The whole table (row k of the list is row k of the table, the heading row included).
  void ShowTable(const QList<QStringList>& rows);
  // The table's rows whose records are shown: the selection, or every record row.
  void ShowRows(const QList<int>& rows);
  // The record of this row of the table becomes the reference.
  void SetReferenceRow(int row);
  // The table's row of the reference, or -1 when there is none.
  int ReferenceRow() const;

  const Quenching& Values() const { return m_quenching; }
  // The shown rows as text, as Ctrl+C copies it (tab-separated, heading first).
  QString TableText() const;
  void CopyTable();
  void SaveClick();

  // The folder the save dialog starts in.
  std::function<QString()> SaveFolder;

  QComboBox* ReferenceBox;
  QLabel* FvFmLabel;
  QLabel* WarningLabel;
  QTableView* ValueView;
  TQuenchModel* ValueModel;
  TChartBase* QuenchChart;
  QPushButton* CopyButton;
  QPushButton* SaveButton;

 private:
  void Compute();
  void ShowValues();
  void DrawChart();
  // The shown rows of the computed table.
  std::vector<const QuenchRow*> ShownRows() const;
  Quenching ShownQuenching() const;

  TPrompts& m_prompts;
  std::vector<TableRecord> m_records;
  QList<int> m_shown;
  Quenching m_quenching;
  bool m_filling = false;
};
