/*
 * Computes chlorophyll fluorescence quenching values for each record against one reference record,
 * and writes them as delimited text. ReferenceOf takes Fo and Fm from the reference's Ft and Fm
 * and computes its Fv/Fm. QuenchingOf derives seven columns for one record from its Ft and Fm'
 * together with that reference, and ComputeQuenching applies it to every record. Each value passes
 * through a Formula, which turns the first zero denominator into the reason the value is missing.
 * CheckRange then notes values outside their usual range.
 */
#include "quenching.h"

#include <cmath>

#include "number_text.h"

namespace {

constexpr int Decimals = 3;

// Divisions of one value: the first zero denominator gives the value's reason.
class Formula {
 public:
  // Returning 0 lets the arithmetic continue. Only the first reason is kept, and Result then
  // discards the value.
  double Div(double num, double den, const char* why) {
    if (den == 0.0) {
      if (m_reason.empty()) m_reason = why;
      return 0.0;
    }
    return num / den;
  }
  QuenchValue Result(double value) const {
    QuenchValue v;
    // A result that is not finite, with no zero division recorded, is reported as such rather than
    // shown.
    if (!m_reason.empty() || !std::isfinite(value)) {
      v.Reason = m_reason.empty() ? "not a finite number" : m_reason;
      return v;
    }
    v.Has = true;
    v.Value = value;
    return v;
  }

 private:
  std::string m_reason;
};

QuenchValue Missing(const char* reason) {
  QuenchValue v;
  v.Reason = reason;
  return v;
}

// Marks a value that lies outside lo to hi as it is shown (to three decimals).
void CheckRange(QuenchValue& v, double lo, double hi, const std::string& note) {
  if (!v.Has) return;
  // The range is judged on the value rounded to three decimals, as it is shown. So 1.0004 shows as
  // 1.000 and gets no note, while 1.0006 shows as 1.001 and gets one.
  const double shown = std::round(v.Value * 1000.0) / 1000.0;
  if (shown < lo || shown > hi) v.RangeNote = note;
}

const std::string kOutsideUnit = "outside its usual range 0 to 1";

}  // namespace

const std::array<const char*, QuenchColumns> QuenchNames = {"Y(II)", "NPQ", "Y(NPQ)", "Y(NO)", "qP", "qN", "qL"};

std::string QuenchValue::Text() const { return Has ? FixedText(Value, Decimals) : std::string(); }

QuenchReference ReferenceOf(const TableRecord& record) {
  QuenchReference ref;
  ref.Row = record.Row;
  ref.RecNo = record.RecNo;
  ref.Fo = record.Ft;
  ref.Fm = record.Fm;
  ref.Usable = std::isfinite(ref.Fo) && std::isfinite(ref.Fm);
  if (ref.Usable) {
    Formula f;
    ref.FvFm = f.Result(f.Div(ref.Fm - ref.Fo, ref.Fm, "Fm of the reference is 0"));
    CheckRange(ref.FvFm, 0.0, 1.0, kOutsideUnit);
  } else {
    ref.FvFm = Missing("the reference has no Ft and Fm'");
  }
  if (std::isfinite(record.Al) && record.Al > 0.0)
    ref.Warning = "The reference was measured with the actinic light on (AL " + FixedText(record.Al, 0) +
                  "): it is not dark-adapted, so NPQ and the quenching against it are too low.";
  return ref;
}

QuenchRow QuenchingOf(const TableRecord& record, const QuenchReference& ref) {
  QuenchRow row;
  row.Row = record.Row;
  row.RecNo = record.RecNo;
  row.Date = record.Date;
  row.Time = record.Time;
  row.Par = record.ParText;
  auto& v = row.Values;
  // Fo and Fm belong to the reference; F and Fmp are this record's Ft and Fm'.
  const double F = record.Ft, Fmp = record.Fm, Fo = ref.Fo, Fm = ref.Fm;
  if (!std::isfinite(F) || !std::isfinite(Fmp)) {
    v.fill(Missing("this record has no Ft and Fm'"));
    return row;
  }
  {
    Formula f;
    v[qcYII] = f.Result(f.Div(Fmp - F, Fmp, "Fm' is 0"));
  }
  if (!ref.Usable) {
    for (int c = qcNPQ; c < QuenchColumns; ++c)
      v[static_cast<std::size_t>(c)] = Missing("the reference has no Ft and Fm'");
  } else {
    {
      Formula f;
      v[qcNPQ] = f.Result(f.Div(Fm - Fmp, Fmp, "Fm' is 0"));
    }
    {
      // Both divisions of Y(NPQ) = F/Fm' - F/Fm share one Formula, so the first zero denominator
      // names the reason.
      Formula f;
      const double a = f.Div(F, Fmp, "Fm' is 0");
      v[qcYNPQ] = f.Result(a - f.Div(F, Fm, "Fm of the reference is 0"));
    }
    {
      Formula f;
      v[qcYNO] = f.Result(f.Div(F, Fm, "Fm of the reference is 0"));
    }
    // Fo' = Fo / (Fv/Fm + Fo / Fm'), needed by qP, qN and qL alike.
    Formula fo;
    const double fvfm = fo.Div(Fm - Fo, Fm, "Fm of the reference is 0");
    const double foRatio = fo.Div(Fo, Fmp, "Fm' is 0");
    const double foPrime = fo.Div(Fo, fvfm + foRatio, "Fv/Fm + Fo/Fm' is 0");
    {
      Formula f = fo;
      v[qcQP] = f.Result(f.Div(Fmp - F, Fmp - foPrime, "Fm' - Fo' is 0"));
    }
    {
      Formula f = fo;
      v[qcQN] = f.Result(1.0 - f.Div(Fmp - foPrime, Fm - Fo, "Fm - Fo of the reference is 0"));
    }
    {
      Formula f = fo;
      const double qp = f.Div(Fmp - F, Fmp - foPrime, "Fm' - Fo' is 0");
      v[qcQL] = f.Result(qp * f.Div(foPrime, F, "Ft is 0"));
    }
  }
  // NPQ is left out here because it has no upper bound. It is checked next only for falling below
  // zero.
  for (int c = 0; c < QuenchColumns; ++c)
    if (c != qcNPQ) CheckRange(v[static_cast<std::size_t>(c)], 0.0, 1.0, kOutsideUnit);
  CheckRange(v[qcNPQ], 0.0, HUGE_VAL,
             "negative: Fm' exceeds the reference's Fm, so the reference was not fully dark-adapted");
  return row;
}

Quenching ComputeQuenching(const std::vector<TableRecord>& records, const TableRecord& reference) {
  Quenching q;
  q.Reference = ReferenceOf(reference);
  q.Rows.reserve(records.size());
  for (const TableRecord& r : records) q.Rows.push_back(QuenchingOf(r, q.Reference));
  return q;
}

std::optional<std::size_t> DefaultReference(const std::vector<TableRecord>& records) {
  // The first record with AL exactly 0 is the default dark reference. A NaN AL compares false and
  // is never chosen.
  for (std::size_t k = 0; k < records.size(); ++k)
    if (records[k].Al == 0.0) return k;
  return std::nullopt;
}

std::string QuenchingText(const Quenching& q, char separator, const char* lineEnd) {
  std::vector<std::string> heading = {"No.", "Date", "Time", "PAR"};
  heading.insert(heading.end(), QuenchNames.begin(), QuenchNames.end());
  std::string text = FieldsLine(heading, separator, lineEnd);
  for (const QuenchRow& row : q.Rows) {
    // Each line holds four identity fields, then the seven values in QuenchNames order, matching
    // the heading. A missing value gives an empty field.
    std::vector<std::string> fields = {std::to_string(row.RecNo), row.Date, row.Time, row.Par};
    for (const QuenchValue& v : row.Values) fields.push_back(v.Text());
    text += FieldsLine(fields, separator, lineEnd);
  }
  return text;
}
