// The OLE objects of a drag: a data object offering one CF_HDROP block, and the default
// drop source (drop on button release, cancel on Escape).
#pragma once

#include <windows.h>
#include <ole2.h>

// A new data object that owns payload (a movable global block); reference count 1.
IDataObject* CreateHDropDataObject(HGLOBAL payload);
// A new default drop source; reference count 1.
IDropSource* CreateDefaultDropSource();
