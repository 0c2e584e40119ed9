// Lock markers: a lock only records that it is held; it excludes nothing and never waits.
// The settings guard and the trace log bracket their work with one, as the program always has.
// Nothing relies on them to keep threads apart: state that the program's threads share has a
// real lock of its own (the trace log's writing, the exit lists, the picture caches, the
// picture threads' work). Callers bracket the guarded statement with a LockHolder so that the
// marker is cleared on every path out, exceptions included.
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
