/*
 * Builds the benchmark's table as texts: a heading, then records cycling through nine PAR steps.
 * Each curve's first step comes 300 s after the previous record and the others 10 s apart. Yield,
 * Fm' and Ft follow smooth functions of PAR, while ETR gets normal noise from a fixed-seed
 * generator, so every run gives the same table.
 */
#include "analysis_table.h"

#include <algorithm>
#include <random>

#include "number_text.h"

namespace {

// Two digits for values 0 to 99.
std::string Two(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::vector<std::vector<std::string>> bench::AnalysisTable() {
  static constexpr int kSteps[9] = {0, 60, 120, 230, 400, 600, 850, 1200, 1700};
  std::mt19937 random(430);
  std::normal_distribution<double> noise(0.0, 2.0);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(bench::AnalysisRecords + 1);
  rows.push_back({"No.", "Date", "Time", "ML", "AL", "PAR", "Ft", "Fm'", "Yield", "ETR", "FR", "Zoff"});
  long long seconds = 0;
  for (int k = 0; k < bench::AnalysisRecords; ++k) {
    const int step = k % 9;
    seconds += step == 0 ? 300 : 10;
    const double par = kSteps[step];
    const double yield = 0.8 / (1 + par / 600.0), fm = 2.0 * (1 - 0.5 * par / (par + 400)), ft = fm * (1 - yield);
    const double etr = std::max(0.0, 0.42 * par * yield + (par > 0 ? noise(random) : 0.0));
    const long long day = seconds / 86400, s = seconds % 86400;
    // Days map to day 1..28 of months 1..12 of year 25, wrapping after 336 days; for example,
    // 90000 s is day 1, giving "02.01.25" and "01:00:00".
    rows.push_back({std::to_string(k + 1), Two(1 + day % 28) + "." + Two(1 + day / 28 % 12) + ".25",
                    Two(s / 3600) + ":" + Two(s / 60 % 60) + ":" + Two(s % 60), " 8", std::to_string(step),
                    std::to_string(kSteps[step]), FixedText(ft, 3), FixedText(fm, 3), FixedText(yield, 3),
                    FixedText(etr, 1), " 2", "0.120"});
  }
  return rows;
}
