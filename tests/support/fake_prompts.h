#pragma once
// Scripted answers for every box and dialog a window opens, and a record of what was shown.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "prompts.h"
#include "qt_printers.h"  // what a check of the shown texts prints when it fails

class FakePrompts : public TPrompts {
 public:
  void Warning(const QString& text, const QString& detail = {}) override {
    Warnings.append(text);
    WarningDetails.append(detail);
    Shown.append("Warning: " + text);
  }
  void Information(const QString& text) override {
    Infos.append(text);
    Shown.append("Information: " + text);
  }
  bool Confirm(const QString& text) override {
    Questions.append(text);
    Shown.append("Confirm: " + text);
    if (Answers.empty()) return false;
    const bool yes = Answers.front();
    Answers.pop_front();
    return yes;
  }
  void ErrorBox(const QString& message) override {
    Errors.append(ErrorText(message));
    Shown.append("Error: " + ErrorText(message));
  }
  QString SaveFileName(const QString& folder) override {
    SaveFolders.append(folder);
    Shown.append("Save dialog: " + folder);
    return SaveAs;
  }
  QStringList OpenFileNames(const QString& folder) override {
    OpenFolders.append(folder);
    Shown.append("Open dialog: " + folder);
    return OpenNames;
  }
  TChartFile ChartFileName(const QString& folder) override {
    ChartFolders.append(folder);
    Shown.append("Charts dialog: " + folder);
    return ChartsAs;
  }
  bool PrinterSetup(QPrinter& printer) override {
    ++PrinterSetups;
    Shown.append("Printer set-up");
    return SetUpPrinter ? SetUpPrinter(printer) : true;
  }
  int ComPort() override {
    ++PortDialogs;
    return Port;
  }

  std::deque<bool> Answers;  // for Confirm, in order; No when none is left
  QString SaveAs;            // the save dialog's answer; empty is Cancel
  QStringList OpenNames;     // the open dialog's answer; empty is Cancel
  TChartFile ChartsAs;       // the charts' save dialog's answer; an empty name is Cancel
  // What the user does in the printer set-up dialog; its result is the dialog's. Unset: OK with
  // nothing changed.
  std::function<bool(QPrinter&)> SetUpPrinter;
  QStringList Warnings, WarningDetails, Infos, Questions, Errors, SaveFolders, OpenFolders, ChartFolders;
  QStringList Shown;  // every box and dialog but the port dialog in the order shown, as "Kind: text"
  int PrinterSetups = 0;
  int Port = 1;  // the port the user chooses in the port dialog
  int PortDialogs = 0;
};
