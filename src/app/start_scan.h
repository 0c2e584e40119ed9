// The disk work of the dialog's first build, begun on a thread of its own as soon as the
// program knows it will show its window, so that it runs while OLE and the dialog are made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/launcher_model.h"
#include "pictures/metafile_cache.h"
#include "pictures/picture_service.h"
#include "util/worker_thread.h"

// The launcher's model from the start's walk, with the pictures of the lists the dialog shows
// first, looked up moments before it shows them.
struct StartLists {
  SharedModel model;
  std::vector<MetafileLookup> folderLooks;   // each folder's picture, in order
  std::vector<MetafileLookup> programLooks;  // each program's with no folder selected, in order
};

class StartScan {
 public:
  // Begins the scan, looking pictures up in pictures' cache and starting its picture threads;
  // both lists the dialog shows first are recorded as a build records them.
  explicit StartScan(std::shared_ptr<PictureService> pictures);
  ~StartScan();
  StartScan(const StartScan&) = delete;
  StartScan& operator=(const StartScan&) = delete;

  // Waits for the scan (answering the messages sent to this thread's windows only once it has
  // taken seconds) and hands over what it found; nothing when it could not run to its end, or
  // the second time.
  [[nodiscard]] std::optional<StartLists> Take();

 private:
  // What the scan found, when it ran to its end; read once ended_ is set.
  std::optional<StartLists> lists_;
  WorkerThread thread_;
};
