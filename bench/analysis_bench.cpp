// Times the analysis of a table of 100 000 records, as saved tables of many days can hold: reading
// the records from the table's texts, finding and fitting every light curve under each model, and
// the quenching of every record.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_table.h"
#include "bench_figures.h"
#include "light_curves.h"
#include "quenching.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  const auto rows = bench::AnalysisTable();
  std::printf("analysis of %d records (load average %.2f)\n", bench::AnalysisRecords, bench::LoadAverage());

  auto t = Clock::now();
  const std::vector<TableRecord> records = ReadRecords(rows);
  std::printf("  reading the records from the texts: %.3f s\n", Seconds(Clock::now() - t));

  for (LightModel model : LightModels) {
    t = Clock::now();
    const std::vector<CurveFit> curves = FitLightCurves(model, records);
    const double s = Seconds(Clock::now() - t);
    int ok = 0;
    for (const CurveFit& c : curves) ok += c.Fit.Ok ? 1 : 0;
    std::printf("  every light curve, %-20s %zu curves, %d fitted: %.3f s (target below 2 s)\n",
                (std::string(ModelName(model)) + ":").c_str(), curves.size(), ok, s);
  }

  t = Clock::now();
  const Quenching q = ComputeQuenching(records, records.front());
  const std::string text = QuenchingText(q, '\t', "\n");
  std::printf("  quenching of every record and its text (%zu bytes): %.3f s\n", text.size(), Seconds(Clock::now() - t));
  return 0;
}
