#include "link_hook.h"

#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

std::function<void()> g_hook;
std::function<Clock::time_point()> g_clock;
bool g_running = false;
bool g_ranOnce = false;       // since the installation
Clock::time_point g_lastEnd;  // of the callback's last run

Clock::time_point Now() { return g_clock ? g_clock() : Clock::now(); }

}  // namespace

void SetLinkHook(std::function<void()> hook) {
  g_hook = std::move(hook);
  g_ranOnce = false;
}

void SetLinkHookClock(std::function<Clock::time_point()> clock) { g_clock = std::move(clock); }

void LinkIdle() {
  if (!g_hook || g_running) return;  // no clock read when nothing is to run
  if (g_ranOnce && Now() - g_lastEnd < std::chrono::milliseconds(LinkHookIntervalMs)) return;
  struct Running {
    Running() { g_running = true; }
    ~Running() {
      g_running = false;
      g_ranOnce = true;
      g_lastEnd = Now();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
  } running;
  // The callback may remove or replace itself: run a copy.
  const std::function<void()> hook = g_hook;
  hook();
}

bool InLinkHook() { return g_running; }
