/*
 * Checks the light-curve fitter against curves built from known functions. Curve turns a function
 * into thirty points, optionally with seeded Gaussian noise, and kKnown pairs each model with its
 * generator and the values worked out by hand. Noiseless fits must give those values back almost
 * exactly; noisy ones must land within three standard errors. Further tests cover curves without
 * decline, degenerate input, record ranges, the text of a fit, and agreement with SciPy's
 * curve_fit run through an external script.
 */
#include "light_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Ten levels, each measured three times by Curve, give the thirty points that the noiseless test
// expects in fit.N.
const std::vector<double> kLevels = {0, 50, 100, 200, 300, 500, 800, 1200, 1600, 2000};

// Points of a curve at the light levels, each level measured three times, with Gaussian noise of
// the given standard deviation from a fixed seed.
std::vector<LightPoint> Curve(double (*f)(double), double noise = 0.0) {
  // A new generator with the same seed is made on every call, so each model's noisy curve gets the
  // same noise sequence and each run gives the same results.
  std::mt19937 random(20240514);
  // A normal distribution needs a positive standard deviation, so 1.0 is passed when noise is 0;
  // in that case no value is drawn.
  std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
  std::vector<LightPoint> pts;
  // Record numbers run from 1, one per point; the text test relies on this when it keeps the first
  // twelve points as records 1-12.
  int no = 1;
  for (double i : kLevels)
    for (int rep = 0; rep < 3; ++rep) pts.push_back({no++, i, f(i) + (noise > 0.0 ? gauss(random) : 0.0)});
  return pts;
}

// Platt with photoinhibition: Ps 300, alpha 0.4, beta 0.05.
double PlattInhibited(double i) { return 300 * (1 - std::exp(-0.4 * i / 300)) * std::exp(-0.05 * i / 300); }
// Eilers-Peeters with alpha 0.3, ETRmax 150, Iopt 800: c = 1/0.3, a = c/800^2, b = 1/150 - 2 sqrt(a c).
const double kC = 1 / 0.3, kA = kC / (800.0 * 800.0), kB = 1 / 150.0 - 2 * std::sqrt(kA * kC);
// With c = 1/alpha the slope at zero light is alpha; a = c/800^2 puts the optimum at 800; b makes
// the maximum 1/(b + 2 sqrt(a c)) equal 150.
double EilersPeeters(double i) { return i / (kA * i * i + kB * i + kC); }
// The same with the optimum at 8000, far beyond the measured PAR.
const double kFarA = kC / (8000.0 * 8000.0), kFarB = 1 / 150.0 - 2 * std::sqrt(kFarA * kC);
// The optimum at 8000 lies beyond the highest level, 2000, so Iopt must come back in words while
// ETRmax is still 150.
double EilersPeetersFar(double i) { return i / (kFarA * i * i + kFarB * i + kC); }
// A denominator that falls at high light: no maximum anywhere.
double EilersPeetersRising(double i) { return i / (-1e-7 * i * i + 0.004 * i + 3); }
// Jassby-Platt: ETRmax 200, alpha 0.35.
double JassbyPlatt(double i) { return 200 * std::tanh(0.35 * i / 200); }
// Webb: ETRmax 180, alpha 0.3.
double Webb(double i) { return 180 * (1 - std::exp(-0.3 * i / 180)); }
// A curve that saturates without any decline, as the rectangular hyperbola of the demo records.
double Hyperbola(double i) { return 0.336 * i / (1 + i / 700); }

// One model, the function that generates its points, and the names and values its fit must report.
struct Known {
  LightModel Model;
  double (*F)(double);
  std::vector<std::pair<std::string, double>> Values;  // fitted and derived, computed by hand
};

// Derived values by hand: Platt ETRmax = 300 (0.4/0.45) (0.05/0.45)^0.125 = 202.62285, Ik = that / 0.4.
const std::vector<Known> kKnown = {
    {LightModel::Platt1980,
     PlattInhibited,
     {{"Ps", 300}, {"alpha", 0.4}, {"beta", 0.05}, {"ETRmax", 202.62284950709136}, {"Ik", 506.5571237677284}}},
    {LightModel::EilersPeeters1988,
     EilersPeeters,
     {{"a", kA}, {"b", kB}, {"c", kC}, {"alpha", 0.3}, {"ETRmax", 150}, {"Ik", 500}, {"Iopt", 800}}},
    {LightModel::JassbyPlatt1976, JassbyPlatt, {{"ETRmax", 200}, {"alpha", 0.35}, {"Ik", 200 / 0.35}}},
    {LightModel::Webb1974, Webb, {{"ETRmax", 180}, {"alpha", 0.3}, {"Ik", 600}}},
};

// Without noise the fit must reproduce the generator: an SSR near zero, no remark, and every
// fitted or derived value with a standard error.
TEST(LightFit, FitsNoiselessCurvesBackExactlyWithTheDerivedValues) {
  for (const Known& k : kKnown) {
    SCOPED_TRACE(ModelName(k.Model));
    const LightFit fit = FitLightCurve(k.Model, Curve(k.F));
    ASSERT_TRUE(fit.Ok) << fit.Problem;
    EXPECT_EQ(fit.N, 30);
    EXPECT_LT(fit.Ssr, 1e-12);
    EXPECT_TRUE(fit.Remark.empty()) << fit.Remark;
    for (const auto& [name, value] : k.Values) {
      const FitValue* v = fit.Value(name);
      ASSERT_NE(v, nullptr) << name;
      EXPECT_TRUE(v->Words.empty()) << name;
      // The tolerance is relative, 1e-7 of the value, so large values such as Ik 506.56 and tiny
      // ones such as a near 5e-6 are held to the same precision.
      EXPECT_NEAR(v->Value, value, 1e-7 * std::abs(value)) << name;
      EXPECT_TRUE(v->HasStdErr) << name;
    }
  }
}

// The noise has standard deviation 4, so the variance is 16; the SSR per degree of freedom must
// fall between 4 and 40.
TEST(LightFit, FitsNoisyCurvesWithinThreeStandardErrors) {
  for (const Known& k : kKnown) {
    SCOPED_TRACE(ModelName(k.Model));
    const LightFit fit = FitLightCurve(k.Model, Curve(k.F, 4.0));
    ASSERT_TRUE(fit.Ok) << fit.Problem;
    for (const auto& [name, value] : k.Values) {
      const FitValue* v = fit.Value(name);
      ASSERT_NE(v, nullptr) << name;
      ASSERT_TRUE(v->HasStdErr) << name;
      EXPECT_GT(v->StdErr, 0.0) << name;
      EXPECT_LT(std::abs(v->Value - value), 3 * v->StdErr) << name << " = " << v->Value << " +- " << v->StdErr;
    }
    // The noise is of the order given: SSR / (n - p) near 16.
    EXPECT_GT(fit.Ssr / (fit.N - static_cast<int>(fit.Params.size())), 4.0);
    EXPECT_LT(fit.Ssr / (fit.N - static_cast<int>(fit.Params.size())), 40.0);
  }
}

// Hyperbola never declines, so Platt's beta stops at its bound of 0, has no standard error, and
// ETRmax equals Ps.
TEST(LightFit, CurveWithoutDeclineSaysSoInsteadOfAHugeNumber) {
  const std::vector<LightPoint> pts = Curve(Hyperbola, 1.0);
  const LightFit platt = FitLightCurve(LightModel::Platt1980, pts);
  ASSERT_TRUE(platt.Ok) << platt.Problem;
  EXPECT_TRUE(platt.BetaAtBound);
  EXPECT_EQ(platt.Params[2], 0.0);
  EXPECT_FALSE(platt.Value("beta")->HasStdErr);
  EXPECT_EQ(platt.Value("ETRmax")->Value, platt.Params[0]);  // ETRmax = Ps when beta is 0
  EXPECT_NE(platt.Remark.find("no decline within the measured PAR"), std::string::npos);

  // Eilers-Peeters of a curve whose optimum lies far beyond the measured PAR.
  const LightFit ep = FitLightCurve(LightModel::EilersPeeters1988, Curve(EilersPeetersFar));
  ASSERT_TRUE(ep.Ok) << ep.Problem;
  EXPECT_EQ(ep.Value("Iopt")->ValueText(), "no decline within the measured PAR");
  EXPECT_EQ(ep.Value("Iopt")->StdErrText(), "");
  EXPECT_NEAR(ep.Value("ETRmax")->Value, 150, 1e-6);  // the maximum itself is still known

  // A curve that rises ever faster has no maximum at all (a < 0).
  const LightFit rising = FitLightCurve(LightModel::EilersPeeters1988, Curve(EilersPeetersRising));
  ASSERT_TRUE(rising.Ok) << rising.Problem;
  // The fitted a is the generator's negative coefficient, -1e-7.
  EXPECT_NEAR(rising.Params[0], -1e-7, 1e-12);
  for (const char* name : {"ETRmax", "Ik"}) {
    EXPECT_EQ(rising.Value(name)->ValueText(), "no maximum (a < 0)") << name;
    EXPECT_FALSE(rising.Value(name)->HasStdErr) << name;
  }
  EXPECT_EQ(rising.Value("Iopt")->ValueText(), "no decline within the measured PAR");
  // alpha is 1/c, and the generator's c is 3.
  EXPECT_NEAR(rising.Value("alpha")->Value, 1 / 3.0, 1e-9);
}

// PAR values of samePar are all 300; threeLevels gives PAR 0, 100 and 200 only; falling has ETR 0
// and then negative values. Each case must fail for every model, with a problem in words.
TEST(LightFit, DegenerateInputGivesPlainWords) {
  struct Case {
    const char* What;
    std::vector<LightPoint> Points;
    const char* Words;
  };
  std::vector<LightPoint> samePar, zeroEtr, threeLevels, falling;
  for (int k = 0; k < 8; ++k) {
    samePar.push_back({k + 1, 300, 40.0 + k});
    zeroEtr.push_back({k + 1, 100.0 * k, 0.0});
    threeLevels.push_back({k + 1, 100.0 * (k % 3), 10.0 * (k % 3)});
    falling.push_back({k + 1, 100.0 * k, k == 0 ? 0.0 : -5.0 * k});
  }
  const std::vector<Case> cases = {
      {"no points", {}, "Fewer than four distinct PAR values"},
      {"one point", {{1, 200, 50}}, "Fewer than four distinct PAR values"},
      {"all PAR equal", samePar, "Fewer than four distinct PAR values"},
      {"three light levels", threeLevels, "Fewer than four distinct PAR values"},
      {"all ETR 0", zeroEtr, "ETR is 0 at every point"},
      {"ETR never positive", falling, "ETR does not rise with PAR"},
  };
  for (const Case& c : cases)
    for (LightModel model : LightModels) {
      SCOPED_TRACE(std::string(c.What) + ", " + ModelName(model));
      const LightFit fit = FitLightCurve(model, c.Points);
      EXPECT_FALSE(fit.Ok);
      EXPECT_NE(fit.Problem.find(c.Words), std::string::npos) << fit.Problem;
      // A failed fit gives NaN at any PAR, here 100.
      EXPECT_TRUE(std::isnan(fit.Evaluate(100)));
    }
}

// RecordRanges sorts the numbers, drops repeats and joins consecutive ones: {5, 5, 6, 9, 11, 10}
// becomes "5-6,9-11".
TEST(LightFit, RecordRangesJoinRuns) {
  const std::vector<std::pair<std::vector<int>, std::string>> cases = {
      {{}, ""},
      {{7}, "7"},
      {{2, 1}, "1-2"},
      {{15, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "1-12,15"},
      {{5, 5, 6, 9, 11, 10}, "5-6,9-11"}};
  for (const auto& [numbers, text] : cases) EXPECT_EQ(RecordRanges(numbers), text);
}

// Keeping twelve points leaves PAR 0 to 200 as records 1 to 12; adding record 15 at PAR 2000 gives
// the range "1-12,15" and n = 13.
TEST(LightFit, TextNamesModelRecordsAndEveryValue) {
  std::vector<LightPoint> pts = Curve(JassbyPlatt);
  pts.resize(12);
  pts.push_back({15, 2000, JassbyPlatt(2000)});
  const LightFit fit = FitLightCurve(LightModel::JassbyPlatt1976, pts);
  ASSERT_TRUE(fit.Ok) << fit.Problem;
  std::istringstream text(FitText(fit, pts));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "model\tJassby-Platt 1976");
  EXPECT_EQ(lines[1], "records\t1-12,15");
  EXPECT_EQ(lines[2].substr(0, 11), "alpha\t0.35\t");
  EXPECT_EQ(lines[3].substr(0, 11), "ETRmax\t200\t");
  // Ik = 200 / 0.35 = 571.428..., written with two decimals.
  EXPECT_EQ(lines[4].substr(0, 10), "Ik\t571.43\t");
  EXPECT_EQ(lines[5], "n\t13\t");
  EXPECT_EQ(lines[6].substr(0, 4), "SSR\t");
  EXPECT_EQ(lines[6].back(), '\t');

  // A fit that fails prints only the model, the records and the problem, each on its own line.
  EXPECT_EQ(FitText(FitLightCurve(LightModel::Platt1980, {{3, 10, 1}}), {{3, 10, 1}}),
            "model\tPlatt 1980\nrecords\t3\nproblem\tFewer than four distinct PAR values: a light curve "
            "needs at least four light levels.\n");
}

// The same points fitted by SciPy's curve_fit agree in every parameter and standard error.
TEST(LightFit, AgreesWithSciPy) {
  // The folder's name holds the test's random seed and an address, so that runs of the test side
  // by side use different folders.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("qelt-lightfit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(reinterpret_cast<std::uintptr_t>(&dir)));
  std::filesystem::create_directories(dir);
  struct Case {
    LightModel Model;
    const char* Name;
    std::vector<LightPoint> Points;
    // The script prints a value and a standard error for each parameter in its own order; these
    // indices map them onto LightFit::Params.
    std::vector<int> Params;  // indices into LightFit::Params, in SciPy's order
  };
  const std::vector<Case> cases = {
      {LightModel::Platt1980, "platt0", Curve(Hyperbola, 2.0), {0, 1}},
      {LightModel::EilersPeeters1988, "ep", Curve(EilersPeeters, 4.0), {0, 1, 2}},
      {LightModel::JassbyPlatt1976, "jp", Curve(JassbyPlatt, 4.0), {0, 1}},
      {LightModel::Webb1974, "webb", Curve(Webb, 4.0), {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path data = dir / (std::string(c.Name) + ".txt");
    {
      std::ofstream out(data);
      // Seventeen significant digits let each double be read back by the script unchanged.
      out.precision(17);
      for (const LightPoint& p : c.Points) out << p.Par << ' ' << p.Etr << '\n';
    }
    // The command runs the interpreter and script the build names, with the case's name and data
    // file; 2>&1 puts the script's errors into the output that each failed assertion prints.
    const std::string command =
        std::string(QELT_PYTHON) + " " + QELT_SCIPY_FIT + " " + c.Name + " " + data.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // A non-zero exit status of the script fails the case and shows what the script wrote.
    ASSERT_EQ(pclose(pipe), 0) << output;

    const LightFit fit = FitLightCurve(c.Model, c.Points);
    ASSERT_TRUE(fit.Ok) << fit.Problem;
    const std::size_t p = fit.Params.size();
    std::istringstream in(output);
    for (int k : c.Params) {
      double value = 0, se = 0;
      ASSERT_TRUE(in >> value >> se) << output;
      const auto kk = static_cast<std::size_t>(k);
      EXPECT_NEAR(fit.Params[kk], value, 1e-6 * std::abs(value)) << "parameter " << k;
      // Covariance is p by p, stored row by row, so the standard error of parameter k is the root
      // of the entry at k p + k.
      EXPECT_NEAR(std::sqrt(fit.Covariance[kk * p + kk]), se, 1e-4 * se) << "parameter " << k;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
