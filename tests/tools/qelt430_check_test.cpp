// qelt430-check as a user runs it on Linux: a copy of the program beside the COM1 link of a
// simulator of its own, its report and its exit status. The check must pass on an instrument that
// holds the records of the image, and must fail, not pass, on one that holds other records.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "sim_process.h"

namespace fs = std::filesystem;

namespace {

struct CheckRun {
  int Status = -1;
  std::string Output;
};

// Runs the copy of qelt430-check in folder with args; its output and standard error together.
CheckRun RunCheck(const std::string& folder, const std::string& args) {
  const std::string command = "cd '" + folder + "' && ./qelt430-check " + args + " 2>&1";
  CheckRun run;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return run;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, out)) run.Output.append(buffer, n);
  const int status = pclose(out);
  if (status != -1 && WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  return run;
}

struct CheckCase {
  const char* Name;
  std::vector<std::string> SimArgs;
  std::string CheckArgs;
  int Status;
  std::string Line;  // a line the report must hold
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.Name; }

class CheckProgram : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckProgram, ReportsAndExitsAsTheInstrumentAnswers) {
  const CheckCase& c = GetParam();
  const std::string folder = simtest::MakeTempFolder();
  fs::copy_file(QELT430_CHECK, folder + "/qelt430-check");
  // The full record store, written by the program itself.
  ASSERT_EQ(RunCheck(folder, "--write-image records.img").Status, 0);

  std::vector<std::string> simArgs = c.SimArgs;
  for (std::string& a : simArgs)
    if (a == "records.img") a = folder + "/records.img";
  simtest::SimProcess sim(simArgs, false, folder);
  ASSERT_TRUE(sim.Start());
  const CheckRun run = RunCheck(folder, c.CheckArgs);
  EXPECT_EQ(run.Status, c.Status) << run.Output;
  EXPECT_NE(run.Output.find("\n" + c.Line), std::string::npos) << run.Output;
  if (c.Status == 0) {
    EXPECT_EQ(run.Output.find("FAILED"), std::string::npos) << run.Output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Qelt430Check, CheckProgram,
    ::testing::Values(
        CheckCase{"DownloadEqualsTheImage",
                  {"--load", "records.img"},
                  "COM1 records.img",
                  0,
                  "ok: download of 255 records equals the image"},
        CheckCase{"OtherRecordsFail", {"--demo"}, "COM1 records.img", 1, "FAILED: download: 34 records"},
        CheckCase{
            "SecondOpenIsRefused", {}, "--exclusive COM1", 0, "ok: a port held open is not opened a second time"}),
    [](const ::testing::TestParamInfo<CheckCase>& p) { return std::string(p.param.Name); });

}  // namespace
