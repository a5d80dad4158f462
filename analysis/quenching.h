#pragma once
// Quenching of every record against a dark-adapted reference record of the same table. The
// reference's Ft is Fo and its Fm' is Fm; each record's Ft is F and its Fm' is Fm':
//   Fv/Fm  = (Fm - Fo) / Fm                       of the reference
//   Y(II)  = (Fm' - F) / Fm'                      Y(NPQ) = F / Fm' - F / Fm     Y(NO) = F / Fm
//   NPQ    = (Fm - Fm') / Fm'                     (the three yields add up to 1)
//   Fo'    = Fo / (Fv/Fm + Fo / Fm')              estimated, not measured
//   qP     = (Fm' - F) / (Fm' - Fo')              qN = 1 - (Fm' - Fo') / (Fm - Fo)
//   qL     = qP Fo' / F
// A value whose denominator is 0 is no number: it is left out, with the reason. A value outside its
// usual range is kept as computed and says what that range is.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "table_records.h"

struct QuenchValue {
  bool Has = false;
  double Value = 0.0;
  std::string Reason;     // why there is no value; empty when there is one
  std::string RangeNote;  // what it means that the value lies outside its usual range; else empty

  // Three decimals, or empty when there is no value.
  std::string Text() const;
};

enum QuenchColumn { qcYII, qcNPQ, qcYNPQ, qcYNO, qcQP, qcQN, qcQL, QuenchColumns };

// "Y(II)", "NPQ", "Y(NPQ)", "Y(NO)", "qP", "qN", "qL".
extern const std::array<const char*, QuenchColumns> QuenchNames;

struct QuenchReference {
  std::size_t Row = 0;  // the reference's row among the rows read
  int RecNo = 0;
  double Fo = 0.0;
  double Fm = 0.0;
  bool Usable = false;  // Fo and Fm are numbers
  QuenchValue FvFm;
  // Said beside the reference: measured with the actinic light on (AL above 0). Empty otherwise.
  std::string Warning;
};

struct QuenchRow {
  std::size_t Row = 0;
  int RecNo = 0;
  std::string Date, Time, Par;
  std::array<QuenchValue, QuenchColumns> Values;
};

struct Quenching {
  QuenchReference Reference;
  std::vector<QuenchRow> Rows;
};

// The record as the dark-adapted reference.
QuenchReference ReferenceOf(const TableRecord& record);
// The quenching of one record against the reference.
QuenchRow QuenchingOf(const TableRecord& record, const QuenchReference& reference);
// The quenching of every record.
Quenching ComputeQuenching(const std::vector<TableRecord>& records, const TableRecord& reference);
// The first record with the actinic light off (AL 0): the reference unless the user chooses another.
std::optional<std::size_t> DefaultReference(const std::vector<TableRecord>& records);

// The table as text: the heading "No.", "Date", "Time", "PAR" and the seven names, then one line per
// record; fields separated by separator, each line ended by lineEnd. Plain numbers: no marks.
std::string QuenchingText(const Quenching& quenching, char separator, const char* lineEnd);
