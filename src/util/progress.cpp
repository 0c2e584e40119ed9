#include "util/progress.h"

#include "win/seams.h"
#include "win/window.h"

namespace {

struct SharedProgress {
  int live = 0;
  uint64_t done = 0;
  uint64_t total = 0;
  double last_display = 0;  // milliseconds; 0: none yet
};

// Each thread counts for itself: nested loops run on one thread, and a loop on a worker must
// neither add to the count the window shows nor race with it.
SharedProgress& SharedProgressState() {
  thread_local SharedProgress shared;
  // A reset starts the count of the thread that asks for it afresh.
  static seams::ProcessState reset([] { shared = SharedProgress{}; });
  return shared;
}

// The window the reporters show in: only on the window's own thread. Asking a window of another
// thread waits for that thread, which may be waiting for this one (the dialog waits for the
// start's scan, closing waits for the daily check); reporters elsewhere only count.
thread_local int quiet_scopes = 0;

HWND ShownIn() {
  if (quiet_scopes > 0) return nullptr;
  HWND main = win::MainWindowHandle();
  return main && ::GetWindowThreadProcessId(main, nullptr) == ::GetCurrentThreadId() ? main : nullptr;
}

constexpr uint64_t kMinimumSteps = 10;
constexpr double kDisplayInterval = 100;  // milliseconds between two screen updates
constexpr int kBarLength = 25;

std::wstring CounterText(uint64_t position, uint64_t total) {
  return L"( " + std::to_wstring(position) + L" / " + std::to_wstring(total) + L" )";
}

}  // namespace

MessageBase::MessageBase() {
  SharedProgress& s = SharedProgressState();
  if (s.live <= 0) {
    s.live = 0;
    s.done = 0;
    s.total = 0;
  }
  ++s.live;
  if (s.last_display == 0) s.last_display = Now();
}

MessageBase::~MessageBase() {
  SharedProgress& s = SharedProgressState();
  if (--s.live <= 0) {
    s.live = 0;
    s.done = 0;
    s.total = 0;
  }
}

int MessageBase::LiveCount() { return SharedProgressState().live; }
uint64_t MessageBase::OverallDone() { return SharedProgressState().done; }
uint64_t MessageBase::OverallTotal() { return SharedProgressState().total; }
void MessageBase::ResetLiveCount() { SharedProgressState().live = 0; }

DWORD MessageBase::Now() { return seams::TickCount32(); }
double& MessageBase::LastDisplayTime() { return SharedProgressState().last_display; }

bool MessageBase::Clear() {
  position_ = 0;
  total_ = 0;
  shown_ = false;
  return true;
}

bool MessageBase::Start(const std::wstring& caption, uint64_t total) {
  SetCaption(caption);
  SetTotal(total);
  return true;
}

bool MessageBase::SetTotal(uint64_t total) {
  if (total < kMinimumSteps) return false;
  SharedProgressState().total += total - total_;
  total_ = total;
  return true;
}

bool MessageBase::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  return true;
}

bool MessageBase::Step() {
  if (total_ == 0) return false;
  if (position_ < total_)
    ++position_;
  else
    position_ = 0;
  ++SharedProgressState().done;
  // At most one display per whole percent of this reporter's own progress.
  auto pos = static_cast<int64_t>(position_), total = static_cast<int64_t>(total_);
  if ((pos - 1) * 100 / total == pos * 100 / total) return true;
  return Show(position_);
}

bool MessageBase::StepBy(uint64_t count) {
  if (total_ == 0) return false;
  if (count == 0) return true;
  const uint64_t before = position_;
  // Past the total the position wraps to 0, as single steps do.
  position_ = (position_ + count) % (total_ + 1);
  SharedProgressState().done += count;
  if (before * 100 / total_ == position_ * 100 / total_) return true;
  return Show(position_);
}

bool MessageBase::Show(uint64_t position) {
  if (position > total_) return false;
  position_ = position;
  SharedProgress& s = SharedProgressState();
  if (s.done < position) s.done = position;
  double now = Now();
  double since = now - s.last_display;
  if (since < 0) since = -since;
  if (since < kDisplayInterval) return true;
  s.last_display = now;
  return Display();
}

uint64_t MessageBase::ScaledProgress(uint64_t n) const { return static_cast<uint64_t>(GetFraction() * n); }

double MessageBase::GetFraction() const {
  if (total_ == 0 || position_ > total_) return 0;
  return static_cast<double>(position_) / static_cast<double>(total_);
}

uint64_t MessageBase::ScaledOverall(uint64_t n) const { return static_cast<uint64_t>(GetOverallFraction() * n); }

double MessageBase::GetOverallFraction() const {
  const SharedProgress& s = SharedProgressState();
  if (s.total == 0 || s.total < s.done) return 0;
  return static_cast<double>(s.done) / static_cast<double>(s.total);
}

std::wstring MessageBase::GetCounterText() const { return CounterText(position_, total_); }

std::wstring MessageBase::GetOverallCounterText() const {
  const SharedProgress& s = SharedProgressState();
  if (s.total == 0 || s.total == 1) return L"";
  return CounterText(s.done, s.total);
}

bool MessageBase::Display() { return false; }

QuietProgress::QuietProgress() { ++quiet_scopes; }
QuietProgress::~QuietProgress() { --quiet_scopes; }

// ---- MessageMFC ----

MessageMFC::MessageMFC(const std::wstring& caption, uint64_t total) {
  caption_ = caption;
  SetTotal(total);
  if (HWND main = ShownIn()) saved_title_ = win::GetWindowTextOf(main);
}

MessageMFC::~MessageMFC() { Finish(); }

void MessageMFC::Finish() {
  if (shown_) {
    if (HWND main = ShownIn()) ::SetWindowTextW(main, saved_title_.c_str());
    LastDisplayTime() = 0;
  }
  position_ = 0;
  total_ = 0;
  shown_ = false;
  bar_color_ = RGB(0, 128, 0);
}

bool MessageMFC::Display() {
  DisplayInCaption();
  return true;
}

bool MessageMFC::StartWithColor(const std::wstring& caption, uint64_t total, COLORREF color) {
  SetCaption(caption);
  SetTotal(total);
  SetBarColor(color);
  return true;
}

bool MessageMFC::SetBarColor(COLORREF color) {
  bar_color_ = color;
  return true;
}

bool MessageMFC::DisplayInCaption() {
  HWND main = ShownIn();
  if (!main) return false;
  std::wstring bar(kBarLength, L'.');
  if (total_ != 0) {
    uint64_t stars = ScaledOverall(kBarLength);
    for (uint64_t i = 0; i < stars && i < bar.size(); ++i) bar[i] = L'*';
  }
  std::wstring text = saved_title_ + L"    " + caption_ + L"  " + GetOverallCounterText() + L"  " + bar + L"  ";
  ::SetWindowTextW(main, text.c_str());
  // Lets pending sent messages through, so the window stays responsive during the loop.
  MSG msg;
  ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  shown_ = true;
  return true;
}
