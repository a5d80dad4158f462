#include "child_process.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

bool WriteReport(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool BecomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

ChildOutcome RunInChild(const std::function<int(int reportFd)>& body, std::chrono::milliseconds bound) {
  ChildOutcome outcome;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return outcome;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return outcome;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    int code = 125;
    try {
      code = body(pipeFds[1]);
    } catch (...) {
    }
    _exit(code);
  }
  close(pipeFds[1]);

  // The report is read while the child runs, so a long one cannot fill the pipe and stall it.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool open = true;
  while (open) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      open = false;  // the child closed its end: it has ended, or is ending
    else
      outcome.Report.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);

  // Ended, or ending: the child's end of the pipe closes only as it exits. Reap it within what is
  // left of the bound.
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      outcome.Finished = true;
      break;
    }
    if (r < 0 && errno != EINTR) return outcome;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return outcome;
    }
    usleep(1000);
  }
  outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}
