/*
 * Checks the quenching analysis from table rows to output text. ReadRecords turns the rows into
 * records, DefaultReference or ReferenceOf picks the reference record, and ComputeQuenching
 * derives seven values per record (Y(II), NPQ, Y(NPQ), Y(NO), qP, qN, qL). QuenchingText then lays
 * those values out as delimited lines. Each value either holds a number, with a range note when it
 * falls outside the usual range, or is missing with a reason. The last test covers the number
 * texts that all of this output relies on.
 */
#include "quenching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "number_text.h"
#include "table_rows.h"

namespace {

// The heading row is dropped, so a table of one heading and three rows gives three records.
std::vector<TableRecord> Records(const std::vector<std::vector<std::string>>& rows) { return ReadRecords(rows); }

// Only AL, Ft and Fm' vary; date, time, ML 8 and PAR "  64" stay fixed, so every row differs only
// in its light level and fluorescence.
std::vector<std::string> Row(int no, int al, const std::string& ft, const std::string& fm) {
  return TableRow(no, "14.05.24", "09:12:05", al, "  64", ft, fm);
}

// The values of a row as texts, in column order; a missing value as "-" followed by its reason.
std::vector<std::string> Shown(const QuenchRow& row) {
  std::vector<std::string> out;
  // A missing value and a negative number both start with "-"; expectations tell them apart only
  // by whether a number or a reason text follows.
  for (const QuenchValue& v : row.Values) out.push_back(v.Has ? v.Text() : "-" + v.Reason);
  return out;
}

TEST(Quenching, AgreesWithValuesWorkedByHand) {
  // Reference: Fo 0.4, Fm 2.0, Fv/Fm 0.8. Record 2: F 0.5, Fm' 1.25, so Y(II) 0.6, NPQ 0.6,
  // Y(NPQ) 0.4 - 0.25, Y(NO) 0.25; Fo' = 0.4 / (0.8 + 0.32) = 0.35714, qP = 0.75 / 0.89286 = 0.84,
  // qN = 1 - 0.89286 / 1.6 = 0.44196, qL = 0.84 * 0.35714 / 0.5 = 0.6.
  const auto records = Records({{"No.", "Date", "Time", "ML", "AL", "PAR", "Ft", "Fm'", "Yield", "ETR", "FR", "Zoff"},
                                Row(1, 0, "0.400", "2.000"),
                                Row(2, 3, "0.500", "1.250"),
                                Row(3, 4, "0.600", "2.400")});
  ASSERT_EQ(records.size(), 3u);  // the heading is no record
  // Index 0 is expected because record 1 is the only one with AL 0.
  ASSERT_EQ(DefaultReference(records), 0u);
  const Quenching q = ComputeQuenching(records, records[0]);
  EXPECT_EQ(q.Reference.FvFm.Text(), "0.800");
  EXPECT_TRUE(q.Reference.Warning.empty());
  ASSERT_EQ(q.Rows.size(), 3u);
  const QuenchRow& r = q.Rows[1];
  // The expectations are in QuenchNames column order; qN is written out as its formula, with 1.12
  // as Fv/Fm + Fo/Fm' = 0.8 + 0.4 / 1.25.
  const std::vector<double> hand = {0.6, 0.6, 0.15, 0.25, 0.84, 1 - (1.25 - 0.4 / 1.12) / 1.6, 0.6};
  // Every column of record 2 must be present, match the hand value to 1e-12 and carry no range
  // note.
  for (int c = 0; c < QuenchColumns; ++c) {
    const QuenchValue& v = r.Values[static_cast<std::size_t>(c)];
    ASSERT_TRUE(v.Has) << QuenchNames[static_cast<std::size_t>(c)] << ": " << v.Reason;
    EXPECT_NEAR(v.Value, hand[static_cast<std::size_t>(c)], 1e-12) << QuenchNames[static_cast<std::size_t>(c)];
    EXPECT_TRUE(v.RangeNote.empty()) << QuenchNames[static_cast<std::size_t>(c)];
  }
  EXPECT_EQ(Shown(r), (std::vector<std::string>{"0.600", "0.600", "0.150", "0.250", "0.840", "0.442", "0.600"}));
  // The reference against itself: Y(II) is its Fv/Fm, no quenching at all.
  EXPECT_EQ(Shown(q.Rows[0]),
            (std::vector<std::string>{"0.800", "0.000", "0.000", "0.200", "1.000", "0.000", "1.000"}));

  // Fm' above the reference's Fm: NPQ and Y(NPQ) negative, kept and marked.
  const QuenchRow& over = q.Rows[2];
  // Record 3 has Fm' 2.4, so NPQ = 2.0 / 2.4 - 1 = -0.1667, Y(II) = 1.8 / 2.4 = 0.75, Y(NO) = 0.6
  // / 2.0 = 0.3 and Y(NPQ) = 1 - 0.75 - 0.3 = -0.05.
  EXPECT_EQ(over.Values[qcNPQ].Text(), "-0.167");
  EXPECT_NE(over.Values[qcNPQ].RangeNote.find("not fully dark-adapted"), std::string::npos);
  EXPECT_EQ(over.Values[qcYNPQ].Text(), "-0.050");
  EXPECT_FALSE(over.Values[qcYNPQ].RangeNote.empty());
  EXPECT_TRUE(over.Values[qcYII].RangeNote.empty());

  // The text holds the plain numbers, no marks, under a heading line.
  const std::string text =
      "No.\tDate\tTime\tPAR\tY(II)\tNPQ\tY(NPQ)\tY(NO)\tqP\tqN\tqL\n"
      "1\t14.05.24\t09:12:05\t64\t0.800\t0.000\t0.000\t0.200\t1.000\t0.000\t1.000\n"
      "2\t14.05.24\t09:12:05\t64\t0.600\t0.600\t0.150\t0.250\t0.840\t0.442\t0.600\n"
      "3\t14.05.24\t09:12:05\t64\t0.750\t-0.167\t-0.050\t0.300\t";
  // Only the prefix up to record 3's Y(NO) is compared. PAR appears trimmed to "64", and negative
  // values appear without their range notes.
  EXPECT_EQ(QuenchingText(q, '\t', "\n").substr(0, text.size()), text);
  EXPECT_EQ(QuenchingText(q, ',', "\r\n").substr(0, 40), "No.,Date,Time,PAR,Y(II),NPQ,Y(NPQ),Y(NO)");

  // A reference under actinic light is taken, with a warning.
  const QuenchReference lit = ReferenceOf(records[1]);
  // ReferenceOf takes Fo 0.5 and Fm 1.25 from record 2, giving Fv/Fm 0.75 / 1.25 = 0.6.
  EXPECT_EQ(lit.FvFm.Text(), "0.600");
  EXPECT_NE(lit.Warning.find("actinic light on (AL 3)"), std::string::npos) << lit.Warning;
}

TEST(Quenching, TheThreeYieldsAddUpToOneWithinTheRoundingOfTheTexts) {
  // Ft runs 0.100 to 1.881 in steps of 0.137, and Fm' always lies above Ft, in steps of 0.211 up
  // to 2.400.
  std::vector<std::vector<std::string>> rows = {Row(1, 0, "0.392", "1.980")};
  int no = 2;
  for (int ft = 100; ft <= 1900; ft += 137)
    for (int fm = ft + 1; fm <= 2400; fm += 211)
      rows.push_back(Row(no++, 1, FixedText(ft / 1000.0, 3), FixedText(fm / 1000.0, 3)));
  const auto records = Records(rows);
  const Quenching q = ComputeQuenching(records, records[0]);
  for (const QuenchRow& r : q.Rows) {
    SCOPED_TRACE(r.RecNo);
    const double sum = r.Values[qcYII].Value + r.Values[qcYNPQ].Value + r.Values[qcYNO].Value;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    double shown = 0.0;
    for (int c : {qcYII, qcYNPQ, qcYNO}) shown += std::stod(r.Values[static_cast<std::size_t>(c)].Text());
    // Each of the three texts is rounded to three decimals and so is off by at most 0.0005, which
    // allows the sum of the texts to be off by 0.0015.
    EXPECT_NEAR(shown, 1.0, 0.0015 + 1e-12);
  }
}

TEST(Quenching, EveryZeroDenominatorLeavesTheValueOutWithItsReason) {
  struct Case {
    const char* What;
    std::vector<std::string> Reference, Record;
    // The same column order as the table heading in the first test.
    std::vector<std::string> Shown;  // Y(II), NPQ, Y(NPQ), Y(NO), qP, qN, qL
  };
  // The reasons carry the "-" that Shown puts in front of a missing value.
  const std::string fmZero = "-Fm' is 0", refFmZero = "-Fm of the reference is 0";
  // Values that do not divide by the zero term are still given. With Fm' 0, Y(NO) = 0.5 / 2.0
  // stays 0.250. With reference Fm 0, NPQ = 0 / 1.25 - 1 = -1. With Fo = Fm, Fv/Fm is 0, so Fo' =
  // Fo / (0 + Fo/Fm') = Fm'. With Fo 2 and Fm 1, Fv/Fm + Fo/Fm' = -1 + 1 = 0.
  const std::vector<Case> cases = {
      {"Fm' 0",
       Row(1, 0, "0.400", "2.000"),
       Row(2, 1, "0.500", "0.000"),
       {fmZero, fmZero, fmZero, "0.250", fmZero, fmZero, fmZero}},
      {"Ft 0",
       Row(1, 0, "0.400", "2.000"),
       Row(2, 1, "0.000", "1.250"),
       {"1.000", "0.600", "0.000", "0.000", "1.400", "0.442", "-Ft is 0"}},
      {"reference Fm 0",
       Row(1, 0, "0.000", "0.000"),
       Row(2, 1, "0.500", "1.250"),
       {"0.600", "-1.000", refFmZero, refFmZero, refFmZero, refFmZero, refFmZero}},
      {"reference Fo = Fm, so Fo' = Fm'",
       Row(1, 0, "1.250", "1.250"),
       Row(2, 1, "0.500", "1.250"),
       {"0.600", "0.000", "0.000", "0.400", "-Fm' - Fo' is 0", "-Fm - Fo of the reference is 0", "-Fm' - Fo' is 0"}},
      {"Fv/Fm + Fo/Fm' 0",
       Row(1, 0, "2.000", "1.000"),
       Row(2, 1, "0.500", "2.000"),
       {"0.750", "-0.500", "-0.250", "0.500", "-Fv/Fm + Fo/Fm' is 0", "-Fv/Fm + Fo/Fm' is 0", "-Fv/Fm + Fo/Fm' is 0"}},
      {"record without Ft", Row(1, 0, "0.400", "2.000"), Row(2, 1, "", "1.250"),
       std::vector<std::string>(QuenchColumns, "-this record has no Ft and Fm'")},
      {"reference without Fm'",
       Row(1, 0, "0.400", "n/a"),
       Row(2, 1, "0.500", "1.250"),
       {"0.600", "-the reference has no Ft and Fm'", "-the reference has no Ft and Fm'",
        "-the reference has no Ft and Fm'", "-the reference has no Ft and Fm'", "-the reference has no Ft and Fm'",
        "-the reference has no Ft and Fm'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const auto records = Records({c.Reference, c.Record});
    ASSERT_EQ(records.size(), 2u);
    const Quenching q = ComputeQuenching(records, records[0]);
    EXPECT_EQ(Shown(q.Rows[1]), c.Shown);
    // No present value may be infinite or NaN, so every zero division must leave its value out.
    for (const QuenchRow& r : q.Rows)
      for (const QuenchValue& v : r.Values) EXPECT_TRUE(!v.Has || std::isfinite(v.Value));
  }
  // The reference's own Fv/Fm.
  EXPECT_EQ(ReferenceOf(Records({Row(1, 0, "0.000", "0.000")})[0]).FvFm.Reason, "Fm of the reference is 0");
  // Fo 2 over Fm 1 gives Fv/Fm -1.000, which is kept with a range note.
  EXPECT_FALSE(ReferenceOf(Records({Row(1, 0, "2.000", "1.000")})[0]).FvFm.RangeNote.empty());  // -1.000
  // No record with the actinic light off: no default reference.
  EXPECT_FALSE(DefaultReference(Records({Row(1, 2, "0.4", "2.0")})).has_value());
}

TEST(NumberText, FullStopsWhateverTheLocaleAndNoNegativeZero) {
  EXPECT_EQ(FixedText(0.4567, 3), "0.457");
  // -0.0004 rounds to "-0.000", which is printed as "0.000".
  EXPECT_EQ(FixedText(-0.0004, 3), "0.000");
  EXPECT_EQ(FixedText(-1.5, 3), "-1.500");
  // Here 571.42857 keeps five significant digits, and 1e-7 switches to exponent form.
  EXPECT_EQ(GeneralText(571.42857), "571.43");
  EXPECT_EQ(GeneralText(1e-7), "1e-07");
  EXPECT_EQ(GeneralText(-0.0), "0");
  double v = 0;
  EXPECT_TRUE(ParseNumber("  1.980", v));
  EXPECT_EQ(v, 1.98);
  // ParseNumber refuses a decimal comma, trailing characters, inf, nan, a lone sign and blank
  // text.
  for (const char* bad : {"", "  ", "1,98", "1.9x", "inf", "nan", "-"}) EXPECT_FALSE(ParseNumber(bad, v)) << bad;
  // Fields holding the separator or a quote are quoted, inner quotes are doubled, and the given
  // line end follows the last field.
  EXPECT_EQ(FieldsLine({"a", "b,c", "say \"x\""}, ',', "\r\n"), "a,\"b,c\",\"say \"\"x\"\"\"\r\n");
}

}  // namespace
