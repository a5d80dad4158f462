#pragma once
// The analysis windows that follow a record table: the light curve window and the quenching window.
// A window that shows a record table makes one TTableWindows for it and needs two more calls:
// ShowLightCurve and ShowQuenching from its menu, TableChanged whenever its table has been filled
// anew. The table's selection and its context menu ("Use as dark reference") are followed here.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "table_records.h"

class QMenu;
class QPoint;
class QWidget;
class TLightCurveForm;
class TMemGrid;
class TPrompts;
class TQuenchingForm;

// The records of the table's rows; TableRecord::Row is the row's place in the list.
std::vector<TableRecord> TableRecords(const QList<QStringList>& rows);
// Writes text to a file of its own, complete or not at all (a temporary file beside it is put in its
// place only when everything is written); an error box names a file that cannot be written.
bool WriteTextFile(const QString& path, const std::string& text, TPrompts& prompts);

class TTableWindows : public QObject {
  Q_OBJECT

 public:
  // The windows are made when first shown, as windows of their own over owner.
  TTableWindows(TMemGrid& grid, TPrompts& prompts, QWidget* owner);
  ~TTableWindows() override;

  // The folder the save dialogs of the windows start in.
  std::function<QString()> SaveFolder;
  // Told of each window as it is made, so that the owner can give it what its own windows have
  // (files dropped onto it open as on the owner).
  std::function<void(QWidget&)> WindowMade;

  void ShowLightCurve();
  void ShowQuenching();
  // Hands the open windows the table after it has changed (an Update, a Clear, files opened).
  void TableChanged();
  // The record of this row of the table (1 and on) becomes the quenching window's dark reference;
  // the window opens.
  void UseAsReference(int row);

  TLightCurveForm* LightCurve() const { return m_lightCurve; }
  TQuenchingForm* Quenching() const { return m_quenching; }
  // The table's context menu while it is open, else nullptr.
  QMenu* ContextMenu() const { return m_menu; }

 private:
  void SelectionChanged();
  void ContextMenuRequested(const QPoint& pos);
  // The selected rows when two or more are, else every record row.
  QList<int> ShownRows() const;

  TMemGrid& m_grid;
  TPrompts& m_prompts;
  QWidget* m_owner;
  TLightCurveForm* m_lightCurve = nullptr;
  TQuenchingForm* m_quenching = nullptr;
  QMenu* m_menu = nullptr;
};
