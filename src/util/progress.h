// Progress of long loops, shown in the main window's caption.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// MessageBase: the base of the progress reporters; it keeps the counts and times, and a
// derived class shows them.
// A progress reporter: made on the stack at the start of a loop with a caption and a step
// count, stepped once per element, destroyed at the end. Reporters of one thread that live at
// the same time (nested loops) share one overall count. Fewer than 10 steps show nothing, and
// only reporters on the main window's own thread show anything.
class MessageBase {
 public:
  MessageBase();
  virtual ~MessageBase();
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  virtual bool Clear();
  virtual bool Start(const std::wstring& caption, uint64_t total);
  virtual bool SetTotal(uint64_t total);
  virtual bool SetCaption(const std::wstring& caption);
  virtual bool Step();
  // As many steps at once, for loops whose elements cost less than a step: the display is
  // updated at most once, when the position reaches another whole percent.
  virtual bool StepBy(uint64_t count);
  virtual bool Show(uint64_t position);
  virtual uint64_t GetPosition() const { return position_; }
  virtual uint64_t GetTotal() const { return total_; }
  virtual uint64_t ScaledProgress(uint64_t n) const;
  virtual double GetFraction() const;
  virtual uint64_t ScaledOverall(uint64_t n) const;
  virtual double GetOverallFraction() const;
  virtual std::wstring GetCounterText() const;
  virtual std::wstring GetOverallCounterText() const;
  virtual bool Display();
  virtual bool StartWithColor(const std::wstring& caption, uint64_t total, COLORREF color) = 0;

  // The state shared by all reporters of the process.
  static int LiveCount();
  static uint64_t OverallDone();
  static uint64_t OverallTotal();
  // Makes the overall progress start afresh (a loop that stands on its own, such as a retry).
  static void ResetLiveCount();

 protected:
  static DWORD Now();
  static double& LastDisplayTime();

  std::wstring caption_;
  uint64_t position_ = 0;
  uint64_t total_ = 0;
  bool shown_ = false;
};

// MessageMFC: the progress reporter of this program, shown in the main window's title.
// The reporter that writes into the application's main window caption.
class MessageMFC : public MessageBase {
 public:
  MessageMFC(const std::wstring& caption, uint64_t total);
  ~MessageMFC() override;

  bool Display() override;
  bool StartWithColor(const std::wstring& caption, uint64_t total, COLORREF color) override;
  virtual bool SetBarColor(COLORREF color);
  virtual COLORREF GetBarColor() const { return bar_color_; }
  virtual bool DisplayInCaption();

 private:
  void Finish();

  std::wstring saved_title_;
  COLORREF bar_color_ = RGB(0, 128, 0);
};

// While one lives, the reporters of its thread count but show nothing: work on the window's
// thread that nobody asked for or waits for (the lists following the disk) keeps the caption.
class QuietProgress {
 public:
  QuietProgress();
  ~QuietProgress();
  QuietProgress(const QuietProgress&) = delete;
  QuietProgress& operator=(const QuietProgress&) = delete;
};
