#pragma once
// The columns of the record table: how many, where each stands and its heading. The table on the
// screen, the CSV file, the printed pages, the saved tables read back, the analysis and the light
// curve window all take them from here. Qt-free and header-only, so that every layer includes it.

#include <array>
#include <string_view>

inline constexpr int RecordColumns = 12;

// The place of each column, from 0.
enum RecordColumn { ColNo, ColDate, ColTime, ColMl, ColAl, ColPar, ColFt, ColFm, ColYield, ColEtr, ColFr, ColZoff };
static_assert(ColZoff + 1 == RecordColumns);

inline constexpr std::array<std::string_view, RecordColumns> RecordColumnHeadings = {
    "No.", "Date", "Time", "ML", "AL", "PAR", "Ft", "Fm'", "Yield", "ETR", "FR", "Zoff"};
