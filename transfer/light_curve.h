#pragma once
// The light curve window: ETR against PAR of the records in the table with the fitted curve of a
// light-response model and its parameters, and Yield and ETR over the records' date and time. It is
// not modal; it follows the table (TTableWindows hands it the table's rows after every change of the
// table or of the selection). Ctrl+C copies the fit as plain text; the charts can be saved as PNG or
// PDF. Below, the "Curves" list: every light curve of the whole table, each fitted with the same
// model; choosing one plots it, Ctrl+C in the list copies every curve's line.

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "light_curves.h"
#include "light_fit.h"
#include "prompts.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TChartBase;

// What the window takes from one row of the record table: the texts as the table shows them.
struct TLightRecord {
  int RecNo = 0;
  double Par = 0.0;
  double Etr = 0.0;
  double Yield = 0.0;
  QDateTime When;  // invalid when the date or time text is not one
};

// The rows of the table that are records: those with a record number and numeric PAR and ETR.
std::vector<TLightRecord> LightRecords(const QList<QStringList>& rows);

class TLightCurveForm : public QWidget {
  Q_OBJECT

 public:
  explicit TLightCurveForm(TPrompts& prompts, QWidget* parent = nullptr);

  // Redraws the window for these rows of the record table (columns as the table's).
  void ShowRecords(const QList<QStringList>& rows);
  // Finds and fits every light curve of the whole table (row k of the list is row k of the table).
  void ShowTable(const QList<QStringList>& rows);
  // Plots curve k of the Curves list (0 and on), as a click on its line does.
  void ShowCurve(int k);
  void SetModel(LightModel model);
  LightModel Model() const;

  const LightFit& Fit() const { return m_fit; }
  const std::vector<LightPoint>& Points() const { return m_points; }
  // The fit as plain text, as Ctrl+C copies it.
  QString FitText() const;
  void CopyFit();
  // Writes the three charts to one file, a PNG image or a PDF document.
  void SaveCharts(const QString& path, TChartFormat format);
  // Asks for the file: the type chosen decides the format and the suffix of a name without one;
  // a name with another suffix is refused with a message, and nothing is written.
  void SaveChartsClick();
  const std::vector<CurveFit>& Curves() const { return m_curves; }
  // Every curve's line, tab-separated under a heading line, as Ctrl+C in the list copies it.
  QString CurvesText() const;
  void CopyCurves();
  // "Save as CSV..." of the Curves list: the same lines, comma-separated, in a file of its own.
  void SaveCurvesClick();
  // The folder the save dialogs of the charts and of the Curves list open in, where Save as CSV
  // opens (the owner sets it); unset: the user's documents folder.
  std::function<QString()> StartFolder;

  TChartBase* CurveChart;
  TChartBase* YieldChart;
  TChartBase* EtrChart;
  QComboBox* ModelBox;
  QLabel* RecordsLabel;
  QTableWidget* ValueTable;
  QLabel* Message;
  QPushButton* CopyButton;
  QPushButton* SaveButton;
  QSpinBox* GapBox;  // the longest time between two records of a curve, in seconds
  QTableWidget* CurveList;
  QLabel* CurvesMessage;
  QPushButton* CopyCurvesButton;
  QPushButton* SaveCurvesButton;

 private:
  void Redraw();
  void DrawCurve();
  void DrawSeries();
  void FillValues();
  void FitCurves();

  TPrompts& m_prompts;
  QWidget* m_charts;
  std::vector<TLightRecord> m_records;
  std::vector<LightPoint> m_points;
  LightFit m_fit;
  QList<QStringList> m_table;
  std::vector<TableRecord> m_tableRecords;
  std::vector<CurveFit> m_curves;
};
