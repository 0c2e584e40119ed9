// The launcher's model kept current with the disk: a worker thread watches every folder under
// the roots for shortcuts, programs and folders added, removed or renamed, and once a burst of
// changes has settled walks the roots once into a new model, which it posts to the window.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/launcher_model.h"
#include "util/worker_thread.h"
#include "win/handles.h"

class CatalogueWatch {
 public:
  // A burst of changes is walked once it has settled: the program's clock decides how long
  // it has gone on.
  struct Timing {
    DWORD settleMs = 300;  // a burst has settled once this long has passed without a change
    // ... or once it has gone on this long: a stream of changes that never settles (a slow
    // installer, a program that keeps writing there) still reaches the lists this often.
    DWORD longestMs = 30000;
  };

  CatalogueWatch() = default;
  ~CatalogueWatch() { Stop(); }
  CatalogueWatch(const CatalogueWatch&) = delete;
  CatalogueWatch& operator=(const CatalogueWatch&) = delete;

  // Starts the worker on the folders `model` walked (a model from a walk moments ago, say the
  // start's); with an empty or incomplete one it walks the roots first. Whenever a walk has
  // made a new model it posts `built` to the window (TakeModel hands it over); nothing on the
  // worker touches the window otherwise. False when the worker could not be started.
  bool Start(HWND window, UINT built, SharedModel model, Timing timing);
  bool Start(HWND window, UINT built, SharedModel model) { return Start(window, built, std::move(model), Timing()); }
  // Ends the worker: it stops between two folders and is waited for up to about a second.
  void Stop();
  [[nodiscard]] bool Running() const { return thread_.Running(); }

  // The newest model the worker built since the last call; null when none is new.
  [[nodiscard]] SharedModel TakeModel();
  // How many times the worker has walked the roots since it started.
  [[nodiscard]] size_t Walks() const;
  // How many folders are watched for changes (the roots and every folder below them).
  [[nodiscard]] size_t WatchedFolders() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  WorkerThread thread_;
};
