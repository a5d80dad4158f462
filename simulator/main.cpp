// qelt430-sim: a simulated QELT-430 on a pseudo-terminal, linked as COMn for the PC programs.

#include <cstdio>
#include <string>
#include <vector>

#include "misc.h"
#include "sim_options.h"
#include "sim_server.h"

int main(int argc, char** argv) {
  // Before anything else, so that a stop signal that comes during start-up is served, not fatal.
  BlockStopSignals();
  SimOptions options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "qelt430-sim: %s\nTry 'qelt430-sim --help'.\n", e.what());
    return 2;
  }
  if (options.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  // The link goes beside this program file, where the PC programs of the same build look first.
  return RunSimulator(options, ProgramFolder());
}
