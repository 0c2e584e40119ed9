// The program catalogue built behind the window and kept current with the disk: a worker
// thread builds it, then watches every folder under the roots for shortcuts, programs and
// folders added, removed or renamed. A burst of changes settles into one message to the window.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/program_catalogue.h"
#include "win/handles.h"

class CatalogueWatch {
 public:
  struct Timing {
    DWORD settleMs = 300;    // a change is reported once this long has passed without another
    DWORD longestMs = 3000;  // ... or once changes have gone on this long (a slow installer)
  };

  CatalogueWatch() = default;
  ~CatalogueWatch() { Stop(); }
  CatalogueWatch(const CatalogueWatch&) = delete;
  CatalogueWatch& operator=(const CatalogueWatch&) = delete;

  // Starts the worker for the roots (those that can be reached; an empty one is left out).
  // It posts `built` to the window whenever a catalogue is ready (TakeCatalogue hands it
  // over) and `changed` when the disk changed under a root; a `changed` that the window has
  // not acknowledged yet (ChangeSeen) is not posted again. Nothing on the worker touches the
  // window otherwise. False when the worker could not be started.
  bool Start(HWND window, UINT changed, UINT built, std::vector<std::wstring> roots, Timing timing);
  bool Start(HWND window, UINT changed, UINT built, std::vector<std::wstring> roots) {
    return Start(window, changed, built, std::move(roots), Timing());
  }
  // Ends the worker: it stops between two folders and is waited for up to about a second.
  void Stop();
  [[nodiscard]] bool Running() const { return thread_.valid(); }

  // The newest catalogue the worker built since the last call; null when none is new.
  [[nodiscard]] std::unique_ptr<ProgramCatalogue> TakeCatalogue();
  // The window has taken the last `changed` in hand: the next change is posted again.
  void ChangeSeen();
  // How many folders are watched for changes (the roots and every folder below them).
  [[nodiscard]] size_t WatchedFolders() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  win::Handle thread_;
};
