#pragma once
// Trans430's prompts as the user sees them: the message boxes both programs show, and the dialogs
// only Trans430 opens (the CSV and chart save dialogs, the open dialog of saved tables, the printer
// set-up and the port dialog).

#include "prompts.h"

class QWidget;

class QtPrompts : public TPrompts {
 public:
  explicit QtPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
  void Warning(const QString& text, const QString& detail = {}) override { m_boxes.Warning(text, detail); }
  void Information(const QString& text) override { m_boxes.Information(text); }
  bool Confirm(const QString& text) override { return m_boxes.Confirm(text); }
  void ErrorBox(const QString& message) override { m_boxes.ErrorBox(message); }
  QString SaveFileName(const QString& folder) override;
  QStringList OpenFileNames(const QString& folder) override;
  TChartFile ChartFileName(const QString& folder) override;
  bool PrinterSetup(QPrinter& printer) override;
  // Shows ComSelForm, the dialog made at program start (made here when there is none).
  int ComPort() override;

 private:
  QWidget* m_parent;
  QtBoxPrompts m_boxes;
};
