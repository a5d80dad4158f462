// Times the light curve window and the quenching window handed a record table of 100 000 records:
// the Curves list found, fitted and filled, and every record's quenching computed and its row shown.
#include <QApplication>
#include <QList>
#include <QStringList>

#include <chrono>
#include <cstdio>

#include "analysis_table.h"
#include "bench_figures.h"
#include "light_curve.h"
#include "program_font.h"
#include "qt_prompts.h"
#include "quenching_form.h"

namespace {

double SecondsOf(const std::function<void()>& work) {
  const auto t = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetProgramFont();  // the windows as the program shows them
  QList<QStringList> rows;
  for (const auto& row : bench::AnalysisTable()) {
    QStringList texts;
    for (const std::string& t : row) texts.append(QString::fromStdString(t));
    rows.append(texts);
  }
  QtPrompts prompts;
  TLightCurveForm curve(prompts);
  TQuenchingForm quenching(prompts);
  curve.show();
  quenching.show();
  std::printf("analysis windows over %d records (load average %.2f)\n", bench::AnalysisRecords, bench::LoadAverage());
  std::printf("  light curve window, Curves list of %s: %.3f s\n", "Platt 1980",
              SecondsOf([&] { curve.ShowTable(rows); }));
  std::printf("  light curve window, %zu curves drawn: %.3f s\n", curve.Curves().size(),
              SecondsOf([&] { curve.grab(); }));
  std::printf("  quenching window, every record against the first: %.3f s\n",
              SecondsOf([&] { quenching.ShowTable(rows); }));
  std::printf("  quenching window drawn: %.3f s\n", SecondsOf([&] { quenching.grab(); }));
  return 0;
}
