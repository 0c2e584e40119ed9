// The OLE objects of a drag: a data object offering one CF_HDROP block, and the default
// drop source (drop on button release, cancel on Escape).
#pragma once

#include <windows.h>
#include <ole2.h>

#include "win/handles.h"

// A new data object that owns payload (a movable global block); reference count 1.
[[nodiscard]] IDataObject* CreateHDropDataObject(win::GlobalMemory payload);
// A new default drop source; reference count 1.
[[nodiscard]] IDropSource* CreateDefaultDropSource();
