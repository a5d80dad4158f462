// The memory image file of the simulator, and its command line.

#include "memory_image.h"
#include "sim_options.h"
#include "sim_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace {

// A demo load, cells at the far ends of memory and a set clock go out through WriteImage and back
// in through ReadImage; all Lines × CellsPerLine cells and the clock reading must then match. Both
// models read the same `now`, so the two clocks are compared at the same instant.
TEST(MemoryImage, RoundTripKeepsEveryCellAndTheClock) {
  std::int64_t now = 0;
  InstrumentModel model([&] { return now; });
  model.LoadDemo();
  model.SetCell(4095, 0, 0x80);
  model.SetCell(4095, 4, 0x33);
  model.SetCell(3072, 1, 0xFF);
  model.SetClock(2024, 5, 14, 9, 12, 5);

  std::stringstream file;
  WriteImage(model, file);
  InstrumentModel copy([&] { return now; });
  copy.SetCell(1000, 3, 0x44);  // not in the image: must go
  ReadImage(copy, file);
  for (int line = 0; line < InstrumentModel::Lines; ++line)
    for (int c = 0; c < InstrumentModel::CellsPerLine; ++c)
      ASSERT_EQ(copy.Cell(line, c), model.Cell(line, c)) << line << "/" << c;
  EXPECT_EQ(copy.ReadClock(), model.ReadClock());
}

TEST(MemoryImage, ReadsCommentsBlanksAndRepeatedLines) {
  std::istringstream file(
      "# a comment\n"
      "\n"
      "0255: 02 00 00 00 00 00 00 00   # two records\n"
      "258: 01 14 05 24 09 12 05 00\n"
      "0258: 0a 14 05 24 09 12 05 ff\n");
  InstrumentModel model;
  ReadImage(model, file);
  EXPECT_EQ(model.RecordCount(), 2);
  EXPECT_EQ(model.Cell(258, 0), 0x0A);
  EXPECT_EQ(model.Cell(258, 7), 0xFF);
}

TEST(MemoryImage, FaultyImageNamesItsLineAndLeavesTheMemoryAlone) {
  // Each image starts with a good entry for line 7, which must not reach the memory either.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0001: 00 00 00 00 00 00 00\n", "line 2: expected eight cells, found 7"},
      {"0001: 00 00 00 00 00 00 00 00 00\n", "line 2: more than eight cells"},
      {"\n0001: 00 0G 00 00 00 00 00 00\n", "line 3: cell '0G' is not two hexadecimal digits"},
      {"0001: 00 100 00 00 00 00 00 00\n", "line 2: cell '100'"},
      {"4096: 00 00 00 00 00 00 00 00\n", "line 2: line number 4096 is beyond 4095"},
      {"99999999999999999999: 00\n", "line 2: bad line number"},
      {"-1: 00 00 00 00 00 00 00 00\n", "line 2: bad line number"},
      {"0001 00 00 00 00 00 00 00 00\n", "line 2: expected '<line>:'"},
  };
  for (const auto& c : cases) {
    InstrumentModel model;
    model.SetCell(7, 0, 0x77);
    std::istringstream file(std::string("0007: 01 00 00 00 00 00 00 00\n") + c.text);
    try {
      ReadImage(model, file);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(model.Cell(7, 0), 0x77);
  }
}

// Options take both "--opt value" and "--opt=value", --fault may repeat and its effects add up,
// and a bare "late" takes DefaultLateMs.
TEST(SimOptions, ParsesEveryOption) {
  const SimOptions o = ParseOptions({"--port", "3", "--dir=/tmp/x", "--demo", "--save", "out.img", "--pace",
                                     "--start-remote", "--fault", "bad-clock", "--fault=silent-after-test", "--fault",
                                     "late", "--fault", "vanish=40", "--fault", "echo", "--log", "sim.log"});
  EXPECT_EQ(o.Port, 3);
  EXPECT_EQ(o.Folder, "/tmp/x");
  EXPECT_TRUE(o.Demo);
  EXPECT_EQ(o.SavePath, "out.img");
  EXPECT_TRUE(o.LoadPath.empty());
  EXPECT_TRUE(o.Pace);
  EXPECT_TRUE(o.StartRemote);
  EXPECT_TRUE(o.ModelFaults.BadClock);
  EXPECT_TRUE(o.ModelFaults.SilentAfterTest);
  EXPECT_FALSE(o.ModelFaults.Silent);
  EXPECT_EQ(o.LateMs, DefaultLateMs);
  EXPECT_EQ(o.VanishAfter, 40);
  EXPECT_TRUE(o.Echo);
  EXPECT_EQ(o.LogPath, "sim.log");

  // --image sets both the load and the save path and marks the load as optional; -p is the short
  // form of --port.
  const SimOptions image = ParseOptions({"--image", "mem.img", "--fault", "late=45", "--fault", "garbage", "-p", "8"});
  EXPECT_EQ(image.LoadPath, "mem.img");
  EXPECT_EQ(image.SavePath, "mem.img");
  EXPECT_TRUE(image.LoadIfExists);
  EXPECT_EQ(image.LateMs, 45);
  EXPECT_TRUE(image.Garbage);
  EXPECT_FALSE(image.Echo);
  EXPECT_FALSE(image.StartRemote);
  EXPECT_EQ(image.Port, 8);
  EXPECT_EQ(image.LateEvery, 0);
  // No arguments give exactly the default SimOptions.
  EXPECT_EQ(ParseOptions({}), SimOptions{});
  EXPECT_TRUE(ParseOptions({"--runtime"}).Runtime);

  // late-every=N takes DefaultLateEveryMs and leaves LateMs at 0; "N,M" sets both the count and
  // the time.
  const SimOptions every = ParseOptions({"--fault", "late-every=97"});
  EXPECT_EQ(every.LateEvery, 97);
  EXPECT_EQ(every.LateEveryMs, DefaultLateEveryMs);
  EXPECT_EQ(every.LateMs, 0);
  const SimOptions everyMs = ParseOptions({"--fault=late-every=50,60"});
  EXPECT_EQ(everyMs.LateEvery, 50);
  EXPECT_EQ(everyMs.LateEveryMs, 60);
  EXPECT_EQ(ParseOptions({"--fault", "silent-after=300"}).SilentAfter, 300);
}

// Every case must throw UsageError: ports 0 and 9, values on flag options, unknown faults, a
// missing, zero or malformed count, and the pairs --demo with --load and --runtime with --dir.
TEST(SimOptions, RejectsWhatItCannotServe) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "0"},
      {"--port", "9"},
      {"--port", "1x"},
      {"--port"},
      {"--dir="},
      {"--demo=yes"},
      {"--start-remote=yes"},
      {"--fault", "noisy"},
      {"--fault", "vanish"},
      {"--fault", "vanish=0"},
      {"--fault", "silent=1"},
      {"--fault", "echo=on"},
      {"--fault", "late=abc"},
      {"--frobnicate"},
      {"--fault", "late-every"},
      {"--fault", "late-every=0"},
      {"--fault", "late-every=5,"},
      {"--fault", "late-every=5,x"},
      {"--fault", "silent-after"},
      {"--demo", "--load", "mem.img"},
      {"--runtime=yes"},
      {"--runtime", "--dir", "/tmp/x"},
  };
  for (const auto& args : cases) EXPECT_THROW(ParseOptions(args), UsageError) << args[0];
}

// The third argument is the runtime folder string. By default the program's own folder is used;
// --dir wins even for a folder that does not exist. When the program folder cannot be used, the
// code falls back to run/qelt430, created with owner-only permissions; --runtime goes there
// directly. A null, empty or relative runtime value throws whenever the code needs it.
TEST(SimOptions, LinkGoesBesideTheProgramOrIntoTheRuntimeFolder) {
  namespace fs = std::filesystem;
  // The process id in the name keeps runs that happen at the same time apart.
  const fs::path tmp = fs::temp_directory_path() / ("qelt-linkfolder-" + std::to_string(getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp / "bin");
  fs::create_directories(tmp / "run");
  const std::string bin = (tmp / "bin").string(), run = (tmp / "run").string();
  const std::string gone = (tmp / "no-such-folder").string();  // cannot be written, even by root
  SimOptions runtime;
  runtime.Runtime = true;
  SimOptions dir;
  dir.Folder = "/somewhere";

  EXPECT_EQ(LinkFolder(SimOptions{}, bin, run.c_str()), bin);
  EXPECT_EQ(LinkFolder(dir, gone, nullptr), "/somewhere");
  EXPECT_EQ(LinkFolder(SimOptions{}, gone, run.c_str()), run + "/qelt430");
  EXPECT_EQ(fs::status(tmp / "run/qelt430").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(LinkFolder(runtime, bin, run.c_str()), run + "/qelt430") << "an existing folder is taken as it is";
  for (const char* unset : {static_cast<const char*>(nullptr), "", "relative"}) {
    EXPECT_THROW(LinkFolder(runtime, bin, unset), std::runtime_error);
    EXPECT_THROW(LinkFolder(SimOptions{}, gone, unset), std::runtime_error);
  }
  fs::remove_all(tmp);
}

}  // namespace
