// The daily check behind the window: it runs on a thread of its own, touches no window, and
// tells the window by a posted message when it is done; the window then opens the page when
// the check says so. Closing stops it within a second.
#pragma once

#include <windows.h>

#include <memory>

#include "util/worker_thread.h"

class UpdateWorker {
 public:
  UpdateWorker() = default;
  ~UpdateWorker();
  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;

  // Starts the check; `message` is posted to `window` when it has ended by itself. Started
  // again once the last check has ended.
  bool Start(HWND window, UINT message);
  // On the window's thread once the message came: the browser opens when the check says so.
  void Finish();
  // Asks the check to stop and waits for it up to waitMs; one that is still busy then ends
  // alone, its result dropped.
  static constexpr DWORD kStopWaitMs = 800;
  void Stop(DWORD waitMs = kStopWaitMs);
  // The check's bound as a whole, deep comparison included (60 s); returns the one it replaces.
  static DWORD SetCheckLimitMs(DWORD limit);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  WorkerThread thread_;
};
