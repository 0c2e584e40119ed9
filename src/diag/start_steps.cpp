/*
 * Records named start-up moments as offsets from the process's creation, in 100 ns ticks, and
 * writes them to the trace log once as milliseconds. Each name is kept only at its first mark. The
 * clock can be passed in; the process-wide instance uses the precise system clock and the
 * process's creation time, and its marks start over when the process state is reset.
 */
#include "diag/start_steps.h"

#include <cwchar>
#include <utility>

#include "diag/trace.h"
#include "win/seams.h"

namespace {

int64_t FileTimeTicks(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

int64_t SystemTimeNow() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return FileTimeTicks(now);
}

// When this process was made; now when the system does not say.
int64_t ProcessMade() {
  FILETIME made{}, ended{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &made, &ended, &kernel, &user)) return SystemTimeNow();
  return FileTimeTicks(made);
}

}  // namespace

StartSteps::StartSteps(std::function<int64_t()> now, int64_t made) : now_(std::move(now)), made_(made) {}

void StartSteps::Mark(const std::wstring& name) {
  if (Marked(name)) return;
  // With no clock every step is recorded at offset 0.
  const int64_t now = now_ ? now_() : made_;
  steps_.push_back(Step{name, now - made_});
}

bool StartSteps::Marked(const std::wstring& name) const {
  for (const Step& step : steps_)
    if (step.name == name) return true;
  return false;
}

std::vector<std::wstring> StartSteps::Lines(DWORD process) const {
  std::vector<std::wstring> lines;
  lines.reserve(steps_.size());
  for (const Step& step : steps_) {
    wchar_t ms[32]{};
    // The ticks are 100 ns units, so dividing by 10000 gives ms: 1234567 ticks read "123.5".
    std::swprintf(ms, 32, L"%.1f", static_cast<double>(step.ticks) / 10000.0);
    lines.push_back(L"start step " + step.name + L" " + ms + L" ms (process " + std::to_wstring(process) + L")");
  }
  return lines;
}

void StartSteps::Write() {
  if (!on_ || written_) return;
  // Set before writing, so a later call writes nothing even when some lines fail to reach the log.
  written_ = true;
  for (const std::wstring& line : Lines(::GetCurrentProcessId())) Trace(line);
}

StartSteps& ProcessStartSteps() {
  static StartSteps steps(&SystemTimeNow, ProcessMade());
  // A reset replaces the instance with a fresh creation time, no marks, and writing off.
  static seams::ProcessState reset([] { steps = StartSteps(&SystemTimeNow, ProcessMade()); });
  return steps;
}

void MarkStartStep(const std::wstring& name) { ProcessStartSteps().Mark(name); }
