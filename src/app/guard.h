// One running copy per program file: a named mutex, and bringing the running copy's
// window to the front.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win/handles.h"

// EnumWin: the window enumerator.
// A snapshot of the desktop's top-level windows, top of the Z order first.
class EnumWin {
 public:
  EnumWin() = default;
  virtual ~EnumWin() = default;
  virtual bool SetVisibleOnly(int flag);
  virtual size_t GetCount();
  virtual HWND HandleAt(size_t index) const;
  virtual std::wstring ClassNameAt(size_t index) const;
  virtual std::wstring TitleAt(size_t index) const;
  // The first entry from start whose title or class name contains text (case-sensitive).
  virtual bool FindFrom(const std::wstring& text, size_t* found = nullptr, size_t start = 0);
  virtual size_t CountMatches(const std::wstring& text);
  virtual bool Enumerate();
  virtual int IsVisibleOnly() const { return visible_only_; }
  virtual bool AddWindow(HWND wnd);

 private:
  int visible_only_ = 0;
  std::vector<HWND> handles_;
  std::vector<std::wstring> classes_;
  std::vector<std::wstring> titles_;
};

// Prevent2S: prevents a second start of the same program file: a named mutex tells whether
// another copy runs, and that copy's window is brought to the front.
// The guard: made with the application object, before any window of this copy exists.
class Prevent2S {
 public:
  Prevent2S();
  virtual ~Prevent2S();
  Prevent2S(const Prevent2S&) = delete;
  Prevent2S& operator=(const Prevent2S&) = delete;

  virtual bool IsAnotherRunning() const;
  // Restores and activates the running copy's window; false when it cannot be found.
  virtual bool SwitchToRunning(const std::wstring& key);
  // True when another copy runs and this one is to end.
  virtual bool CheckAndSwitch(const std::wstring& key);
  virtual bool SetWindowKey(const std::wstring& key);
  virtual std::wstring GetWindowKey() const { return key_; }

 protected:
  // The report when the running copy cannot be brought to the front.
  virtual void ReportFailure(const std::wstring& message);

 private:
  std::wstring key_;
  win::Handle mutex_;
  DWORD status_ = 0;
};

// The mutex name of a program file: its path with every backslash an underscore.
[[nodiscard]] std::wstring MutexNameFor(const std::wstring& programPath);
// The message shown when switching to the running copy failed twice.
[[nodiscard]] std::wstring SwitchFailureMessage(const std::wstring& key);
