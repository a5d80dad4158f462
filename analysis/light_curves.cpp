/*
 * Splits a record table into rapid light curves, fits each curve with one light-response model,
 * and writes the results as delimited text. FindLightCurves scans the records once. It extends a
 * run while Continues holds, and keeps the run only if it reached four distinct PAR levels.
 * FitLightCurves copies each run's record number, PAR and ETR into points, fits them with
 * FitLightCurve and adds the AIC. CurveFields turns one CurveFit into the columns named by
 * CurveHeadings, in the same order, and CurvesText joins the heading and one line per curve
 * through FieldsLine.
 */
#include "light_curves.h"

#include <cmath>
#include <numbers>

#include "number_text.h"

namespace {

// A record that fails this test breaks the run on both of its sides, since Continues checks both
// records.
bool Usable(const TableRecord& r) { return r.Timed && std::isfinite(r.Par) && std::isfinite(r.Etr); }

// Whether record b continues the run that record a belongs to.
bool Continues(const TableRecord& a, const TableRecord& b, double maxGap) {
  if (!Usable(a) || !Usable(b)) return false;
  const auto gap = static_cast<double>(b.Seconds - a.Seconds);
  // The gap >= 0 test rejects a record stamped earlier than the one before it. Equal PAR passes,
  // so repeated readings at one light level stay in the curve.
  return gap >= 0.0 && gap <= maxGap && b.Par >= a.Par;
}

}  // namespace

std::vector<FoundCurve> FindLightCurves(const std::vector<TableRecord>& records, double maxGap) {
  std::vector<FoundCurve> curves;
  std::size_t first = 0;
  int levels = 1;  // distinct PAR values of the run: PAR never falls within it
  // k runs one past the end so the last run is closed and judged by the same code as a run ended
  // by a break. For example, PAR 0, 50, 50, 100, 200 within the gap reaches levels 4 and gives the
  // curve {0, 4}, while PAR 0, 50, 100 followed by 30 reaches only 3 and gives nothing.
  for (std::size_t k = 1; k <= records.size(); ++k) {
    if (k < records.size() && Continues(records[k - 1], records[k], maxGap)) {
      // Counting only the rises gives the number of distinct values, because PAR never falls
      // within a run.
      if (records[k].Par > records[k - 1].Par) ++levels;
      continue;
    }
    if (levels >= 4) curves.push_back({first, k - 1});
    first = k;
    levels = 1;
  }
  return curves;
}

bool FitAic(const LightFit& fit, double& aic) {
  // An SSR of 0 would make the logarithm infinite, so no AIC is given.
  if (!fit.Ok || !(fit.Ssr > 0.0) || fit.N <= 0) return false;
  const auto n = static_cast<double>(fit.N);
  // A Platt beta held at 0 is not fitted, so it is left out of p.
  const auto p = static_cast<double>(fit.Params.size() - (fit.BetaAtBound ? 1 : 0));
  aic = n * std::log(2.0 * std::numbers::pi * fit.Ssr / n) + n + 2.0 * (p + 1.0);
  return std::isfinite(aic);
}

std::vector<CurveFit> FitLightCurves(LightModel model, const std::vector<TableRecord>& records, double maxGap) {
  std::vector<CurveFit> fits;
  for (const FoundCurve& c : FindLightCurves(records, maxGap)) {
    CurveFit f;
    f.Curve = c;
    f.Date = records[c.First].Date;
    f.Time = records[c.First].Time;
    for (std::size_t k = c.First; k <= c.Last; ++k)
      f.Points.push_back({records[k].RecNo, records[k].Par, records[k].Etr});
    f.Fit = FitLightCurve(model, f.Points);
    f.HasAic = FitAic(f.Fit, f.Aic);
    fits.push_back(std::move(f));
  }
  return fits;
}

std::vector<std::string> CurveHeadings() {
  return {"curve",     "records", "date",  "time", "model", "alpha", "alpha SE",         "ETRmax",
          "ETRmax SE", "Ik",      "Ik SE", "n",    "SSR",   "AIC",   "problem or remark"};
}

std::vector<std::string> CurveFields(const CurveFit& curve, int number) {
  std::vector<int> numbers;
  for (const LightPoint& p : curve.Points) numbers.push_back(p.RecNo);
  const LightFit& fit = curve.Fit;
  std::vector<std::string> fields = {std::to_string(number), RecordRanges(numbers), curve.Date, curve.Time,
                                     ModelName(fit.Model)};
  for (const char* name : {"alpha", "ETRmax", "Ik"}) {
    // A failed fit, or a value the model lacks, leaves both of that value's cells empty, which
    // keeps the columns in line with CurveHeadings.
    const FitValue* v = fit.Ok ? fit.Value(name) : nullptr;
    if (v == nullptr) {
      fields.insert(fields.end(), {std::string(), std::string()});
      continue;
    }
    // Words take the place of a value that does not exist for these points.
    fields.push_back(v->Words.empty() ? GeneralText(v->Value) : v->Words);
    fields.push_back(v->HasStdErr ? GeneralText(v->StdErr) : std::string());
  }
  fields.push_back(std::to_string(fit.N));
  fields.push_back(fit.Ok ? GeneralText(fit.Ssr) : std::string());
  fields.push_back(curve.HasAic ? GeneralText(curve.Aic) : std::string());
  fields.push_back(fit.Ok ? fit.Remark : fit.Problem);
  return fields;
}

std::string CurvesText(const std::vector<CurveFit>& curves, char separator, const char* lineEnd) {
  std::string text = FieldsLine(CurveHeadings(), separator, lineEnd);
  for (std::size_t k = 0; k < curves.size(); ++k)
    text += FieldsLine(CurveFields(curves[k], static_cast<int>(k) + 1), separator, lineEnd);
  return text;
}
