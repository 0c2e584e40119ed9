// Lock markers: a lock here only records that it is held; it excludes nothing and never
// waits, so it must not be read as keeping threads apart. The settings (SettingsGuard) and the
// trace log bracket their work with one. The settings are read and written on the dialog's
// thread alone; the trace log, which worker threads write to as well, takes a real lock beside
// its marker. Other state the threads share has a real lock of its own (the exit lists, the
// picture cache's folders and unplayable files, the picture threads' work). Callers bracket
// the marked statement with a LockHolder so that the marker is cleared on every path out,
// exceptions included.
#pragma once

#include <cstdint>

// The mutex marker: Lock sets the held flag and Unlock clears it; the timeout is taken for
// the callers' sake and never waited for.
class MutexS {
 public:
  MutexS() = default;
  MutexS(const MutexS&) = delete;
  MutexS& operator=(const MutexS&) = delete;
  virtual ~MutexS() = default;
  // timeoutMs: -1 means no limit; nothing is ever waited for.
  virtual bool Lock(int32_t timeoutMs = -1) {
    (void)timeoutMs;
    held_ = 1;
    return true;
  }
  virtual bool Unlock() {
    held_ = 0;
    return true;
  }
  [[nodiscard]] int32_t Held() const { return held_; }

 private:
  int32_t held_ = 0;
};

// The critical-section marker: the same held flag, with no timeout and nothing to override;
// SettingsGuard() is the one that brackets every settings access.
class CriticalS {
 public:
  CriticalS() = default;
  CriticalS(const CriticalS&) = delete;
  CriticalS& operator=(const CriticalS&) = delete;
  bool Lock() {
    held_ = 1;
    return true;
  }
  bool Unlock() {
    held_ = 0;
    return true;
  }
  [[nodiscard]] int32_t Held() const { return held_; }

 private:
  int32_t held_ = 0;
};

// Locks at construction and unlocks when it goes out of scope.
template <typename Lockable>
class LockHolder {
 public:
  explicit LockHolder(Lockable& lock) : lock_(lock) { lock_.Lock(); }
  ~LockHolder() { lock_.Unlock(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  Lockable& lock_;
};
