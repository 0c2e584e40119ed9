// The steps of a start, each timed from the moment the process was made, for the trace log.
// Marks are kept in memory and written together once the start is over, so that writing them
// does not slow the start they time. Marked on the dialog's thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class StartSteps {
 public:
  // now answers the system time in 100 ns units (as a FILETIME); made is the process's
  // creation time in the same units.
  StartSteps(std::function<int64_t()> now, int64_t made);

  // The time of the step from the process's creation, kept once per name: a step met again
  // (a second fill, a later paint) is not a step of the start.
  void Mark(const std::wstring& name);
  // Whether the lines are written; the marks are kept either way, as the setting is read only
  // after the first steps.
  void SetOn(bool on) { on_ = on; }
  [[nodiscard]] bool On() const { return on_; }
  [[nodiscard]] bool Marked(const std::wstring& name) const;

  // One line per step, in the order met: "start step <name> <ms> ms (process <id>)".
  [[nodiscard]] std::vector<std::wstring> Lines(DWORD process) const;
  // Writes the lines to the trace log once, when on; later calls write nothing.
  void Write();

 private:
  struct Step {
    std::wstring name;
    int64_t ticks;  // 100 ns units since the process was made
  };
  std::function<int64_t()> now_;
  int64_t made_;
  std::vector<Step> steps_;
  bool on_ = false;
  bool written_ = false;
};

// The start of this process: its creation time from the system, the precise system clock.
StartSteps& ProcessStartSteps();
// Shorthand for ProcessStartSteps().Mark(name).
void MarkStartStep(const std::wstring& name);
