// Where the downloaded copy of an address lives, and the numbered backups of earlier copies.
#pragma once

#include <string>

// The relative local name of an address (with or without scheme): "_\" then the host and path
// pieces as folders with their dots turned into "_", and a file name of the address's own
// (known extensions) or "_.htm" / "_.html".
[[nodiscard]] std::wstring LocalName(const std::wstring& address);
// The page file of an address in the download folder; its folder is created.
[[nodiscard]] std::wstring CachePath(const std::wstring& address);
// The first free name B.000.E to B.999.E beside the file, or the file itself when all are taken.
[[nodiscard]] std::wstring NumberedName(const std::wstring& path);
// Moves an existing file to its numbered backup name, told in movedTo; false when there is
// nothing to move or no free name.
bool MoveAside(const std::wstring& path, std::wstring* movedTo = nullptr);
// How many numbered backups of a page are kept.
inline constexpr size_t kBackupsKept = 10;
// Removes the numbered backups of a file beyond the newest `keep` (by time of the copy), so
// that free numbers never run out.
void PruneBackups(const std::wstring& path, size_t keep);
// The address without its scheme, beginning with "//".
[[nodiscard]] std::wstring NetworkPath(const std::wstring& address);
// The extension of an address's last path piece in its own case; empty when that piece holds
// a "?" or no dot.
[[nodiscard]] std::wstring AddressExtension(const std::wstring& address);
