#pragma once
// Light-response fits of the record table: ETR against PAR under one of four published models,
// with standard errors from the covariance at the solution and the derived values alpha, ETRmax,
// Ik (and Iopt or beta where the model has them). No Qt: the light curve window uses it, and so can
// anything else that holds PAR and ETR values.

#include <string>
#include <vector>

enum class LightModel {
  Platt1980,          // P = Ps (1 - exp(-alpha I / Ps)) exp(-beta I / Ps)
  EilersPeeters1988,  // P = I / (a I^2 + b I + c)
  JassbyPlatt1976,    // P = ETRmax tanh(alpha I / ETRmax)
  Webb1974,           // P = ETRmax (1 - exp(-alpha I / ETRmax))
};

inline constexpr LightModel LightModels[] = {LightModel::Platt1980, LightModel::EilersPeeters1988,
                                             LightModel::JassbyPlatt1976, LightModel::Webb1974};

// "Platt 1980", "Eilers-Peeters 1988", "Jassby-Platt 1976", "Webb 1974".
const char* ModelName(LightModel model);

// One record of the light curve: I is PAR, P is ETR.
struct LightPoint {
  int RecNo = 0;
  double Par = 0.0;
  double Etr = 0.0;
};

// One line of the result: a fitted or derived value with its standard error. A value that does not
// exist for these points (an optimum beyond the measured PAR) carries the words said instead.
struct FitValue {
  std::string Name;
  double Value = 0.0;
  double StdErr = 0.0;
  bool HasStdErr = false;
  std::string Words;  // said instead of the value when not empty

  std::string ValueText() const;
  std::string StdErrText() const;
};

struct LightFit {
  LightModel Model = LightModel::Platt1980;
  bool Ok = false;
  // Why there is no fit, in plain words (empty when Ok).
  std::string Problem;
  // A remark on a fit that is Ok (for example a Platt beta held at 0); empty when there is none.
  std::string Remark;
  // The model's own parameters in the order of the formula above (Platt: Ps, alpha, beta; Eilers-
  // Peeters: a, b, c; Jassby-Platt: ETRmax, alpha) and their covariance, row by row. A parameter
  // held at its bound has zero variance and covariance.
  std::vector<double> Params;
  std::vector<double> Covariance;
  bool BetaAtBound = false;  // Platt: beta rests at 0 and was held there
  int N = 0;
  double Ssr = 0.0;
  // alpha, ETRmax, Ik, then beta or Iopt, then the model's other parameters, then n and SSR.
  std::vector<FitValue> Values;

  // The fitted ETR at a PAR; only meaningful when Ok.
  double Evaluate(double par) const;
  // The value of that name, or nullptr.
  const FitValue* Value(const std::string& name) const;
};

// Fits the model to the points by Levenberg-Marquardt (Eigen). Starting values: alpha from the
// steepest ETR/PAR, ETRmax or Ps from the largest ETR, beta 0; the Eilers-Peeters a, b, c from the
// straight-line fit of PAR/ETR against PAR. Platt, Jassby-Platt and Webb parameters stay non-negative.
LightFit FitLightCurve(LightModel model, const std::vector<LightPoint>& points);

// Record numbers in ascending order, runs joined: {1,2,3,5} -> "1-3,5".
std::string RecordRanges(std::vector<int> numbers);

// The fit as plain text: "model\t<name>", "records\t<ranges>", then "name\tvalue\tstandard error"
// for every value; lines end with '\n'. A failed fit gives "problem\t<words>" after the records.
std::string FitText(const LightFit& fit, const std::vector<LightPoint>& points);
