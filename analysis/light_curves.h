#pragma once
// Every rapid light curve of a record table, found in the table's order and each fitted with the
// same light-response model. A curve is a run of consecutive records, each at most a gap (60 s
// unless the user sets another) after the one before, whose PAR never falls from record to record
// (records repeated at a light level stay in the curve) and which holds at least four distinct PAR
// values. A record without date and time, PAR or ETR ends a run.

#include <string>
#include <vector>

#include "light_fit.h"
#include "table_records.h"

inline constexpr double DefaultCurveGap = 60.0;  // seconds

// A curve: the records First to Last (inclusive) of the records searched.
struct FoundCurve {
  std::size_t First = 0;
  std::size_t Last = 0;
};

std::vector<FoundCurve> FindLightCurves(const std::vector<TableRecord>& records,
                                        double maxGapSeconds = DefaultCurveGap);

struct CurveFit {
  FoundCurve Curve;
  std::string Date, Time;  // of the curve's first record
  std::vector<LightPoint> Points;
  LightFit Fit;
  // Akaike's information criterion of the least-squares fit, as R's AIC gives it for nls:
  // n ln(2 pi SSR / n) + n + 2 (p + 1), p the fitted parameters. None when the fit failed or the
  // SSR is 0.
  bool HasAic = false;
  double Aic = 0.0;
};

// Akaike's information criterion of a fit (see CurveFit); false when there is none.
bool FitAic(const LightFit& fit, double& aic);

// Finds every curve and fits each with the model.
std::vector<CurveFit> FitLightCurves(LightModel model, const std::vector<TableRecord>& records,
                                     double maxGapSeconds = DefaultCurveGap);

// The heading's names and one curve's fields, as the window's list and the copied text show them:
// curve, records, date, time, model, alpha and its standard error, ETRmax and its, Ik and its, n,
// SSR, AIC, and the problem of a failed fit or the remark on one that is Ok.
std::vector<std::string> CurveHeadings();
std::vector<std::string> CurveFields(const CurveFit& curve, int number);

// Every curve as text: the heading line, then one line per curve; fields separated by separator,
// each line ended by lineEnd.
std::string CurvesText(const std::vector<CurveFit>& curves, char separator, const char* lineEnd);
