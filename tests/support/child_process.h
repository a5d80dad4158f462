#pragma once
// Runs part of a test in a child of the test process, for what must not touch the test process
// itself: dropping its user and group IDs, or a call that may never return. The child's changes
// to the process die with it; what it found comes back through a pipe.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

inline constexpr uid_t kNobody = 65534;  // the user and group with no rights of their own

struct ChildOutcome {
  bool Finished = false;  // ended within the bound (else it was killed)
  int ExitCode = -1;      // its exit code; 128 + the signal when a signal ended it
  std::string Report;     // everything it wrote to its report descriptor
};

// Forks, runs `body` in the child with the write end of the report pipe, and ends the child with
// the code `body` returns, without running the test process's exit handlers or destructors.
// The parent reads the report until the child ends or `bound` has passed; a child still running
// then is killed.
ChildOutcome RunInChild(const std::function<int(int reportFd)>& body, std::chrono::milliseconds bound);

// In a child of a test run as root: becomes the ordinary user nobody for good (no supplementary
// groups, nobody's group and user IDs), so that file and device modes apply as they do for a user.
// Not root: nothing to do. False when an ID could not be given up.
bool BecomeOrdinaryUser();

// Writes the whole text to the descriptor (in the child, to the report pipe); false on failure.
bool WriteReport(int fd, const std::string& text);
