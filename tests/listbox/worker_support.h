// Helpers for lists whose pictures come from the picture worker.
#pragma once

#include "listbox/drag_list.h"
#include "pictures/worker_support.h"

namespace testing_support {

// Until every picture the list's fill handed to the worker has come back.
inline bool PumpUntilRecorded(const ListBoxDragD_EMF& list) {
  return PumpUntil([&list] { return list.PendingPictureCount() == 0; });
}

}  // namespace testing_support
