#include "light_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "number_text.h"
#include "table_rows.h"

namespace {

// A table written record by record: each record a number of seconds after the one before.
class Table {
 public:
  // A rapid light curve: one record at each PAR, step seconds apart, ETR of a saturating curve.
  Table& Curve(const std::vector<int>& pars, int step = 10) {
    for (int par : pars) Add(par, 180 * (1 - std::exp(-0.4 * par / 180.0)), step);
    return *this;
  }
  Table& Add(int par, double etr, int after) {
    m_seconds += after;
    const int s = m_seconds % 86400, day = 14 + m_seconds / 86400;
    char time[16], date[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    std::snprintf(date, sizeof date, "%02d.05.24", day);
    m_rows.push_back(TableRow(static_cast<int>(m_rows.size()) + 1, date, time, par > 0 ? 3 : 0, std::to_string(par),
                              "0.400", "1.600", FixedText(etr, 1)));
    return *this;
  }
  Table& Pause(int seconds) {
    m_seconds += seconds;
    return *this;
  }
  std::vector<TableRecord> Records() const { return ReadRecords(m_rows); }

 private:
  std::vector<std::vector<std::string>> m_rows;
  int m_seconds = 9 * 3600;
};

const std::vector<int> kSteps = {0, 50, 100, 200, 300, 500, 800, 1200};

std::vector<std::pair<int, int>> RecordsOf(const std::vector<TableRecord>& records,
                                           const std::vector<FoundCurve>& curves) {
  std::vector<std::pair<int, int>> out;
  for (const FoundCurve& c : curves) out.emplace_back(records[c.First].RecNo, records[c.Last].RecNo);
  return out;
}

TEST(LightCurves, FindsEveryRunOfRisingPar) {
  struct Case {
    const char* What;
    Table Records;
    std::vector<std::pair<int, int>> Curves;  // first and last record number of each
  };
  std::vector<Case> cases;
  cases.push_back({"two curves with a gap", Table().Curve(kSteps).Pause(600).Curve(kSteps), {{1, 8}, {9, 16}}});
  // The dark record falls back to PAR 0: the steps before it are a curve, it starts the next run.
  cases.push_back({"a curve interrupted by a dark record",
                   Table().Curve({0, 50, 100, 200, 300}).Add(0, 0, 10).Curve({500, 800, 1200}),
                   {{1, 5}, {6, 9}}});
  cases.push_back({"records too far apart", Table().Curve(kSteps, 61), {}});
  // Exactly the gap apart still belongs; a longer pause within a curve splits it.
  cases.push_back({"the gap itself", Table().Curve(kSteps, 60), {{1, 8}}});
  cases.push_back(
      {"a pause in the middle", Table().Curve({0, 50, 100, 200}).Pause(100).Curve({300, 500, 800}), {{1, 4}}});
  // Repeated measurements at a light level stay in the curve; four levels are the least.
  cases.push_back({"repeats at each level", Table().Curve({0, 0, 50, 50, 100, 100, 200, 200}), {{1, 8}}});
  cases.push_back({"three levels", Table().Curve({0, 0, 50, 50, 100, 100, 100}), {}});
  cases.push_back({"falling PAR", Table().Curve({1200, 800, 500, 300, 200}), {}});
  cases.push_back({"a clock that goes back", Table().Curve({0, 50}).Add(100, 10, -30).Curve({200, 300}), {}});
  cases.push_back({"no records", Table(), {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const auto records = c.Records.Records();
    EXPECT_EQ(RecordsOf(records, FindLightCurves(records)), c.Curves);
  }
  // The gap is the user's: at 61 s the spaced-out records are one curve.
  const auto spaced = Table().Curve(kSteps, 61).Records();
  EXPECT_EQ(FindLightCurves(spaced, 61.0).size(), 1u);

  // A record whose PAR is no number, or whose time is none, ends the run.
  std::vector<std::vector<std::string>> rows;
  for (int k = 0; k < 9; ++k)
    rows.push_back(
        TableRow(k + 1, "14.05.24", "09:00:" + FixedText(10 + k, 0), 3, std::to_string(100 * k), "0.4", "1.6", "10.0"));
  rows[4][5] = "";
  rows[6][2] = "9:00";
  EXPECT_EQ(FindLightCurves(ReadRecords(rows)).size(), 1u);  // records 1 to 4; 6 is alone, 8 to 9 too short
}

TEST(LightCurves, FitsEveryCurveAndWritesOneLineEach) {
  const auto records = Table().Curve(kSteps).Pause(600).Curve(kSteps).Pause(600).Curve({0, 50, 100, 200}).Records();
  // Make the last curve's ETR 0 throughout: it fails in words.
  std::vector<TableRecord> last = records;
  for (std::size_t k = 16; k < last.size(); ++k) last[k].Etr = 0.0;
  const std::vector<CurveFit> fits = FitLightCurves(LightModel::Webb1974, last);
  ASSERT_EQ(fits.size(), 3u);
  for (int k = 0; k < 2; ++k) {
    const LightFit& fit = fits[static_cast<std::size_t>(k)].Fit;
    ASSERT_TRUE(fit.Ok) << fit.Problem;
    EXPECT_NEAR(fit.Value("ETRmax")->Value, 180.0, 0.5);
    EXPECT_NEAR(fit.Value("alpha")->Value, 0.4, 0.01);
    EXPECT_EQ(fit.N, 8);
    ASSERT_TRUE(fits[static_cast<std::size_t>(k)].HasAic);
  }
  // AIC by hand from the SSR: 8 ln(2 pi SSR / 8) + 8 + 2 (2 + 1).
  EXPECT_NEAR(fits[0].Aic, 8 * std::log(2 * std::numbers::pi * fits[0].Fit.Ssr / 8) + 8 + 6, 1e-9);
  EXPECT_FALSE(fits[2].Fit.Ok);
  EXPECT_FALSE(fits[2].HasAic);

  std::istringstream text(CurvesText(fits, '\t', "\n"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "curve\trecords\tdate\ttime\tmodel\talpha\talpha SE\tETRmax\tETRmax SE\tIk\tIk SE\tn\tSSR\tAIC\t"
            "problem or remark");
  EXPECT_EQ(lines[1].substr(0, 34), "1\t1-8\t14.05.24\t09:00:10\tWebb 1974\t");
  EXPECT_EQ(lines[2].substr(0, 16), "2\t9-16\t14.05.24\t");
  for (std::size_t k = 1; k < 3; ++k) EXPECT_EQ(std::count(lines[k].begin(), lines[k].end(), '\t'), 14) << lines[k];
  EXPECT_EQ(lines[3],
            "3\t17-20\t14.05.24\t09:22:50\tWebb 1974\t\t\t\t\t\t\t4\t\t\tETR is 0 at every point: there is "
            "no light response to fit.");
  // The same as CSV: a field holding a comma is quoted.
  const std::string csv = CurvesText(fits, ',', "\r\n");
  EXPECT_NE(csv.find("\r\n3,17-20,"), std::string::npos);
}

}  // namespace
