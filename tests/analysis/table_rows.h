#pragma once
// Rows of the record table as its texts, for the analysis tests.
#include <string>
#include <vector>

// A row: No., Date, Time, ML, AL, PAR, Ft, Fm', Yield, ETR, FR, Zoff.
inline std::vector<std::string> TableRow(int no, const std::string& date, const std::string& time, int al,
                                         const std::string& par, const std::string& ft, const std::string& fm,
                                         const std::string& etr = "  0.0") {
  return {std::to_string(no), date, time, " 8", " " + std::to_string(al), par, ft, fm, "0.500", etr, " 2", "0.120"};
}
