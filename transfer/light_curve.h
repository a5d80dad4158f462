#pragma once
// The light curve window: ETR against PAR of the records in the table with the fitted curve of a
// light-response model and its parameters, and Yield and ETR over the records' date and time. It is
// not modal; the main window hands it the table's rows after every change of the table or of the
// selection. Ctrl+C copies the fit as plain text; the charts can be saved as PNG or PDF.

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

#include "light_fit.h"
#include "prompts.h"

class QComboBox;
class QLabel;
class QPushButton;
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

  // The folder the charts' save dialog opens in, where Save as CSV opens (the owner sets it);
  // unset: the user's documents folder.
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

 private:
  void Redraw();
  void DrawCurve();
  void DrawSeries();
  void FillValues();

  TPrompts& m_prompts;
  QWidget* m_charts;
  std::vector<TLightRecord> m_records;
  std::vector<LightPoint> m_points;
  LightFit m_fit;
};
