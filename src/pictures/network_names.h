// Paths on mapped network drives, named by their network names.
#pragma once

#include <functional>
#include <string>

// A path on a mapped network drive with the drive replaced by its network name.
[[nodiscard]] std::wstring ToNetworkPath(const std::wstring& text);
// The network name of a drive ("X:"), empty for a local one; tests put their own in place.
using NetworkNameSource = std::function<std::wstring(const std::wstring& drive)>;
NetworkNameSource SetNetworkNameSource(NetworkNameSource source);
