#include "light_fit.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr const char* kNoDecline = "no decline within the measured PAR";

// A model: its value and its gradient in the model's own parameters at one PAR.
struct ModelFunctions {
  int Params;
  std::function<double(const VectorXd&, double)> Value;
  std::function<void(const VectorXd&, double, double*)> Gradient;
};

double Platt(const VectorXd& p, double i) {
  const double ps = p[0], alpha = p[1], beta = p[2];
  if (ps == 0.0) return 0.0;
  return ps * (1.0 - std::exp(-alpha * i / ps)) * std::exp(-beta * i / ps);
}

void PlattGradient(const VectorXd& p, double i, double* g) {
  const double ps = p[0], alpha = p[1], beta = p[2];
  if (ps == 0.0) {
    g[0] = g[1] = g[2] = 0.0;
    return;
  }
  const double e1 = std::exp(-alpha * i / ps), e2 = std::exp(-beta * i / ps);
  g[0] = e2 * ((1.0 - e1) - e1 * alpha * i / ps + (1.0 - e1) * beta * i / ps);
  g[1] = i * e1 * e2;
  g[2] = -i * (1.0 - e1) * e2;
}

double EilersPeeters(const VectorXd& p, double i) { return i / ((p[0] * i + p[1]) * i + p[2]); }

void EilersPeetersGradient(const VectorXd& p, double i, double* g) {
  const double d = (p[0] * i + p[1]) * i + p[2];
  const double q = -i / (d * d);
  g[0] = q * i * i;
  g[1] = q * i;
  g[2] = q;
}

double JassbyPlatt(const VectorXd& p, double i) { return p[0] == 0.0 ? 0.0 : p[0] * std::tanh(p[1] * i / p[0]); }

void JassbyPlattGradient(const VectorXd& p, double i, double* g) {
  if (p[0] == 0.0) {
    g[0] = g[1] = 0.0;
    return;
  }
  const double u = p[1] * i / p[0], t = std::tanh(u);
  g[0] = t - u * (1.0 - t * t);
  g[1] = i * (1.0 - t * t);
}

double Webb(const VectorXd& p, double i) { return p[0] == 0.0 ? 0.0 : p[0] * -std::expm1(-p[1] * i / p[0]); }

void WebbGradient(const VectorXd& p, double i, double* g) {
  if (p[0] == 0.0) {
    g[0] = g[1] = 0.0;
    return;
  }
  const double u = p[1] * i / p[0], e = std::exp(-u);
  g[0] = -std::expm1(-u) - u * e;
  g[1] = i * e;
}

ModelFunctions Functions(LightModel model) {
  switch (model) {
    case LightModel::Platt1980:
      return {3, Platt, PlattGradient};
    case LightModel::EilersPeeters1988:
      return {3, EilersPeeters, EilersPeetersGradient};
    case LightModel::Webb1974:
      return {2, Webb, WebbGradient};
    case LightModel::JassbyPlatt1976:
      break;
  }
  return {2, JassbyPlatt, JassbyPlattGradient};
}

// The residuals of the free parameters for Eigen's Levenberg-Marquardt; the held ones keep the
// values of the full vector they start with.
struct Residuals : Eigen::DenseFunctor<double> {
  Residuals(const ModelFunctions& f, const std::vector<LightPoint>& pts, const VectorXd& full,
            const std::vector<int>& free)
      : DenseFunctor<double>(static_cast<int>(free.size()), static_cast<int>(pts.size())),
        m_f(f),
        m_points(pts),
        m_full(full),
        m_free(free) {}

  VectorXd Full(const VectorXd& x) const {
    VectorXd p = m_full;
    for (std::size_t k = 0; k < m_free.size(); ++k) p[m_free[k]] = x[static_cast<Index>(k)];
    return p;
  }

  int operator()(const VectorXd& x, VectorXd& fvec) const {
    const VectorXd p = Full(x);
    for (std::size_t k = 0; k < m_points.size(); ++k) {
      const double r = m_f.Value(p, m_points[k].Par) - m_points[k].Etr;
      // A step into a pole or an overflow is made unattractive, never NaN, so the solver rejects it.
      fvec[static_cast<Index>(k)] = std::isfinite(r) ? r : 1e100;
    }
    return 0;
  }

  int df(const VectorXd& x, MatrixXd& fjac) const {
    fjac = Jacobian(Full(x));
    return 0;
  }

  // Rows: points; columns: the free parameters.
  MatrixXd Jacobian(const VectorXd& p) const {
    MatrixXd j(static_cast<Index>(m_points.size()), static_cast<Index>(m_free.size()));
    std::array<double, 3> g{};
    for (std::size_t k = 0; k < m_points.size(); ++k) {
      m_f.Gradient(p, m_points[k].Par, g.data());
      for (std::size_t c = 0; c < m_free.size(); ++c) {
        const double v = g[static_cast<std::size_t>(m_free[c])];
        j(static_cast<Index>(k), static_cast<Index>(c)) = std::isfinite(v) ? v : 0.0;
      }
    }
    return j;
  }

  const ModelFunctions& m_f;
  const std::vector<LightPoint>& m_points;
  VectorXd m_full;
  std::vector<int> m_free;
};

struct Solution {
  bool Converged = false;
  bool Determined = false;
  VectorXd Params;
  MatrixXd Covariance;  // full size; rows and columns of held parameters are zero
  double Ssr = 0.0;
};

Solution Solve(const ModelFunctions& f, const std::vector<LightPoint>& pts, const VectorXd& start,
               const std::vector<int>& free) {
  Solution s;
  Residuals residuals(f, pts, start, free);
  VectorXd x(static_cast<Index>(free.size()));
  for (std::size_t k = 0; k < free.size(); ++k) x[static_cast<Index>(k)] = start[free[k]];
  Eigen::LevenbergMarquardt<Residuals> lm(residuals);
  lm.setMaxfev(4000);
  const auto status = lm.minimize(x);
  using namespace Eigen::LevenbergMarquardtSpace;
  s.Converged = status == RelativeReductionTooSmall || status == RelativeErrorTooSmall ||
                status == RelativeErrorAndReductionTooSmall || status == CosinusTooSmall || status == FtolTooSmall ||
                status == XtolTooSmall || status == GtolTooSmall;
  s.Params = residuals.Full(x);
  VectorXd r(static_cast<Index>(pts.size()));
  residuals(x, r);
  s.Ssr = r.squaredNorm();
  if (!s.Params.allFinite() || !std::isfinite(s.Ssr) || s.Ssr >= 1e100) s.Converged = false;
  if (!s.Converged) return s;

  // Covariance sigma^2 (J^T J)^-1 in the model's own parameters, sigma^2 = SSR / (n - p) with p
  // the free parameters. The columns are scaled to unit length first: PAR in the thousands and an
  // Eilers-Peeters a near 1e-6 would otherwise make a well-determined problem look singular.
  const MatrixXd j = residuals.Jacobian(s.Params);
  VectorXd scale = j.colwise().norm().transpose();
  if ((scale.array() <= 0.0).any()) return s;
  const MatrixXd js = j * scale.cwiseInverse().asDiagonal();
  Eigen::ColPivHouseholderQR<MatrixXd> qr(js.rows(), js.cols());
  qr.setThreshold(1e-10);
  qr.compute(js);
  if (qr.rank() < js.cols()) return s;
  const MatrixXd jtj = js.transpose() * js;
  const MatrixXd inv = jtj.ldlt().solve(MatrixXd::Identity(jtj.rows(), jtj.cols()));
  const auto dof = static_cast<double>(pts.size() - free.size());
  const MatrixXd cfree = (s.Ssr / dof) * scale.cwiseInverse().asDiagonal() * inv * scale.cwiseInverse().asDiagonal();
  s.Covariance = MatrixXd::Zero(start.size(), start.size());
  for (std::size_t a = 0; a < free.size(); ++a)
    for (std::size_t b = 0; b < free.size(); ++b)
      s.Covariance(free[a], free[b]) = cfree(static_cast<Index>(a), static_cast<Index>(b));
  s.Determined = s.Covariance.allFinite();
  return s;
}

// Whether the SSR falls as beta rises from the solution (its derivative 2 sum r dP/dbeta < 0).
bool BetaWouldLowerSsr(const ModelFunctions& f, const std::vector<LightPoint>& pts, const VectorXd& p) {
  double slope = 0.0, rNorm = 0.0, gNorm = 0.0;
  std::array<double, 3> g{};
  for (const LightPoint& pt : pts) {
    const double r = f.Value(p, pt.Par) - pt.Etr;
    f.Gradient(p, pt.Par, g.data());
    slope += r * g[2];
    rNorm += r * r;
    gNorm += g[2] * g[2];
  }
  return slope < -1e-9 * std::sqrt(rNorm * gNorm);
}

// A derived value with its standard error by the delta method: g^T C g.
FitValue Derived(std::string name, double value, const VectorXd& gradient, const MatrixXd& cov) {
  FitValue v{std::move(name), value, 0.0, false, {}};
  const double var = gradient.dot(cov * gradient);
  if (std::isfinite(value) && std::isfinite(var)) {
    v.StdErr = std::sqrt(std::max(var, 0.0));
    v.HasStdErr = true;
  }
  return v;
}

FitValue Param(std::string name, const Solution& s, Index k) {
  return {std::move(name), s.Params[k], std::sqrt(std::max(s.Covariance(k, k), 0.0)), true, {}};
}

VectorXd Basis(Index n, std::initializer_list<double> values) {
  VectorXd g(n);
  Index k = 0;
  for (double v : values) g[k++] = v;
  return g;
}

void PlattValues(LightFit& fit, const Solution& s) {
  const double ps = s.Params[0], alpha = s.Params[1], beta = s.Params[2];
  const MatrixXd& c = s.Covariance;
  // ETRmax = Ps (alpha / (alpha + beta)) (beta / (alpha + beta))^(beta / alpha); with r = beta /
  // alpha, ln ETRmax = ln Ps + r ln r - (1 + r) ln(1 + r) and d ln ETRmax / dr = ln(r / (1 + r)).
  double etrMax = ps;
  VectorXd gE = Basis(3, {1.0, 0.0, 0.0});
  if (beta > 0.0) {
    const double r = beta / alpha;
    etrMax = ps * std::exp(r * std::log(r) - (1.0 + r) * std::log1p(r));
    const double dr = etrMax * std::log(r / (1.0 + r));
    gE = Basis(3, {etrMax / ps, dr * (-beta / (alpha * alpha)), dr / alpha});
  }
  const double ik = etrMax / alpha;
  VectorXd gIk = gE / alpha;
  gIk[1] -= etrMax / (alpha * alpha);
  fit.Values.push_back(Param("alpha", s, 1));
  fit.Values.push_back(Derived("ETRmax", etrMax, gE, c));
  fit.Values.push_back(Derived("Ik", ik, gIk, c));
  FitValue b = Param("beta", s, 2);
  if (fit.BetaAtBound) {
    b.HasStdErr = false;
    fit.Remark = std::string("Beta rests at 0 and is held there, so ETRmax = Ps: ") + kNoDecline + ".";
  }
  fit.Values.push_back(b);
  fit.Values.push_back(Param("Ps", s, 0));
}

void EilersPeetersValues(LightFit& fit, const Solution& s, double maxPar) {
  const double a = s.Params[0], b = s.Params[1], c = s.Params[2];
  const MatrixXd& cov = s.Covariance;
  fit.Values.push_back(Derived("alpha", 1.0 / c, Basis(3, {0.0, 0.0, -1.0 / (c * c)}), cov));
  if (a >= 0.0) {
    // ETRmax = 1 / D with D = b + 2 sqrt(a c); Ik = ETRmax / alpha = c / D.
    const double root = std::sqrt(a * c), d = b + 2.0 * root;
    const double da = a > 0.0 ? c / root : 0.0, dc = a > 0.0 ? a / root : 0.0;
    fit.Values.push_back(Derived("ETRmax", 1.0 / d, Basis(3, {-da / (d * d), -1.0 / (d * d), -dc / (d * d)}), cov));
    fit.Values.push_back(
        Derived("Ik", c / d, Basis(3, {-c * da / (d * d), -c / (d * d), 1.0 / d - c * dc / (d * d)}), cov));
  } else {
    // With a < 0 the curve has no maximum: it rises without bound towards a pole.
    for (const char* name : {"ETRmax", "Ik"}) fit.Values.push_back({name, 0.0, 0.0, false, "no maximum (a < 0)"});
  }
  FitValue iopt{"Iopt", 0.0, 0.0, false, kNoDecline};
  if (a > 0.0 && c > 0.0) {
    const double v = std::sqrt(c / a);
    if (v <= maxPar) iopt = Derived("Iopt", v, Basis(3, {-0.5 * v / a, 0.0, 0.5 / std::sqrt(a * c)}), cov);
  }
  if (!iopt.Words.empty())
    fit.Remark = std::string("Iopt lies beyond the largest PAR or does not exist: ") + kNoDecline + ".";
  fit.Values.push_back(iopt);
  fit.Values.push_back(Param("a", s, 0));
  fit.Values.push_back(Param("b", s, 1));
  fit.Values.push_back(Param("c", s, 2));
}

// Jassby-Platt and Webb: the parameters are ETRmax and alpha themselves; Ik = ETRmax / alpha.
void SaturatingValues(LightFit& fit, const Solution& s) {
  const double etrMax = s.Params[0], alpha = s.Params[1];
  fit.Values.push_back(Param("alpha", s, 1));
  fit.Values.push_back(Param("ETRmax", s, 0));
  fit.Values.push_back(Derived("Ik", etrMax / alpha, Basis(2, {1.0 / alpha, -etrMax / (alpha * alpha)}), s.Covariance));
}

// Five significant digits with a full stop, whatever locale the program runs in (the windows
// take the desktop's locale into the C library at start): never a decimal comma in the window, in
// the copied text or in a file.
std::string Number(double v) {
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 5);
  return std::string(text, r.ptr);
}

}  // namespace

const char* ModelName(LightModel model) {
  switch (model) {
    case LightModel::Platt1980:
      return "Platt 1980";
    case LightModel::EilersPeeters1988:
      return "Eilers-Peeters 1988";
    case LightModel::Webb1974:
      return "Webb 1974";
    case LightModel::JassbyPlatt1976:
      break;
  }
  return "Jassby-Platt 1976";
}

std::string FitValue::ValueText() const { return Words.empty() ? Number(Value) : Words; }

std::string FitValue::StdErrText() const { return HasStdErr ? Number(StdErr) : std::string(); }

double LightFit::Evaluate(double par) const {
  if (!Ok) return std::numeric_limits<double>::quiet_NaN();
  VectorXd p(static_cast<Index>(Params.size()));
  for (std::size_t k = 0; k < Params.size(); ++k) p[static_cast<Index>(k)] = Params[k];
  return Functions(Model).Value(p, par);
}

const FitValue* LightFit::Value(const std::string& name) const {
  for (const FitValue& v : Values)
    if (v.Name == name) return &v;
  return nullptr;
}

LightFit FitLightCurve(LightModel model, const std::vector<LightPoint>& points) {
  LightFit fit;
  fit.Model = model;
  fit.N = static_cast<int>(points.size());
  std::set<double> levels;
  double maxEtr = 0.0, maxPar = 0.0, alpha0 = 0.0;
  bool anyEtr = false;
  for (const LightPoint& p : points) {
    levels.insert(p.Par);
    maxEtr = std::max(maxEtr, p.Etr);
    maxPar = std::max(maxPar, p.Par);
    anyEtr = anyEtr || p.Etr != 0.0;
    if (p.Par > 0.0) alpha0 = std::max(alpha0, p.Etr / p.Par);
  }
  if (levels.size() < 4) {
    fit.Problem = "Fewer than four distinct PAR values: a light curve needs at least four light levels.";
    return fit;
  }
  if (!anyEtr) {
    fit.Problem = "ETR is 0 at every point: there is no light response to fit.";
    return fit;
  }
  if (!(maxEtr > 0.0) || !(alpha0 > 0.0)) {
    fit.Problem = "ETR does not rise with PAR: there is no light response to fit.";
    return fit;
  }

  const ModelFunctions f = Functions(model);
  Solution s;
  if (model == LightModel::Platt1980) {
    s = Solve(f, points, Basis(3, {maxEtr, alpha0, 0.0}), {0, 1, 2});
    // A negative beta is outside the model: beta is then held at its bound 0 and Ps and alpha
    // fitted again; its standard error is not given and it does not count as a fitted parameter.
    if (!s.Converged || s.Params[2] < 0.0) {
      s = Solve(f, points, Basis(3, {maxEtr, alpha0, 0.0}), {0, 1});
      fit.BetaAtBound = true;
      // Held at 0 is the answer only where a larger beta would not lower the SSR; otherwise the
      // free fit's failure stands.
      if (s.Converged && BetaWouldLowerSsr(f, points, s.Params)) s.Converged = false;
    }
  } else if (model == LightModel::EilersPeeters1988) {
    // PAR / ETR = a PAR^2 + b PAR + c is a straight-line problem: its solution starts the fit.
    VectorXd start = Basis(3, {0.0, 1.0 / maxEtr, 1.0 / alpha0});
    std::vector<const LightPoint*> usable;
    for (const LightPoint& p : points)
      if (p.Par > 0.0 && p.Etr > 0.0) usable.push_back(&p);
    if (usable.size() >= 3) {
      MatrixXd a(static_cast<Index>(usable.size()), 3);
      VectorXd y(static_cast<Index>(usable.size()));
      for (std::size_t k = 0; k < usable.size(); ++k) {
        const double i = usable[k]->Par;
        a.row(static_cast<Index>(k)) << i * i, i, 1.0;
        y[static_cast<Index>(k)] = i / usable[k]->Etr;
      }
      const VectorXd lin = a.colPivHouseholderQr().solve(y);
      bool positive = lin.allFinite();
      for (const LightPoint& p : points) positive = positive && (lin[0] * p.Par + lin[1]) * p.Par + lin[2] > 0.0;
      if (positive) start = lin;
    }
    s = Solve(f, points, start, {0, 1, 2});
  } else {
    s = Solve(f, points, Basis(2, {maxEtr, alpha0}), {0, 1});
  }

  if (!s.Converged) {
    fit.Problem = "The fit did not converge: no curve can be given for these points.";
    return fit;
  }
  if (model != LightModel::EilersPeeters1988 && (s.Params.array() < 0.0).any()) {
    fit.Problem = "The fit gives a negative ETRmax or alpha: ETR does not rise with PAR.";
    return fit;
  }
  if (!s.Determined) {
    fit.Problem = "These points do not determine the model's parameters.";
    return fit;
  }
  fit.Ok = true;
  fit.Ssr = s.Ssr;
  fit.Params.assign(s.Params.data(), s.Params.data() + s.Params.size());
  for (Index r = 0; r < s.Covariance.rows(); ++r)
    for (Index c = 0; c < s.Covariance.cols(); ++c) fit.Covariance.push_back(s.Covariance(r, c));
  switch (model) {
    case LightModel::Platt1980:
      PlattValues(fit, s);
      break;
    case LightModel::EilersPeeters1988:
      EilersPeetersValues(fit, s, maxPar);
      break;
    case LightModel::JassbyPlatt1976:
    case LightModel::Webb1974:
      SaturatingValues(fit, s);
      break;
  }
  fit.Values.push_back({"n", static_cast<double>(fit.N), 0.0, false, {}});
  fit.Values.push_back({"SSR", fit.Ssr, 0.0, false, {}});
  return fit;
}

std::string RecordRanges(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::string out;
  for (std::size_t k = 0; k < numbers.size();) {
    std::size_t end = k;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
    if (!out.empty()) out += ',';
    out += std::to_string(numbers[k]);
    if (end > k) out += '-' + std::to_string(numbers[end]);
    k = end + 1;
  }
  return out;
}

std::string FitText(const LightFit& fit, const std::vector<LightPoint>& points) {
  std::vector<int> numbers;
  for (const LightPoint& p : points) numbers.push_back(p.RecNo);
  std::string text = std::string("model\t") + ModelName(fit.Model) + "\n";
  text += "records\t" + RecordRanges(numbers) + "\n";
  if (!fit.Ok) return text + "problem\t" + fit.Problem + "\n";
  for (const FitValue& v : fit.Values) text += v.Name + '\t' + v.ValueText() + '\t' + v.StdErrText() + '\n';
  return text;
}
