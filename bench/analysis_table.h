#pragma once
// The record table of the analysis benchmarks: 100 000 records as the table's texts, the heading
// row first. Rapid light curves of nine steps ten seconds apart, five minutes between curves, with
// a little noise from a fixed seed.
#include <string>
#include <vector>

namespace bench {

inline constexpr int AnalysisRecords = 100000;
std::vector<std::vector<std::string>> AnalysisTable();

}  // namespace bench
