// Text files in any encoding. Two families: the stream readers and writers (pages, command
// output, batch files) and the settings-file loaders and converters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/handles.h"

// The whole file decoded (DecodeText); empty when it is missing, a folder or cannot be opened.
[[nodiscard]] std::wstring ReadTextFile(const std::wstring& path);
[[nodiscard]] std::vector<std::wstring> ReadTextLines(const std::wstring& path);
// The text as UTF-8 without a byte-order mark.
bool WriteUtf8Text(const std::wstring& path, const std::wstring& text);
// The text in code page 932 (Shift_JIS) without a mark; missing characters become "__".
bool WriteShiftJisText(const std::wstring& path, const std::wstring& text);

// The file's text by DecodeFileText in the system's ANSI code page, the code page the
// platform's INI functions read it in. False (and an empty text) for a missing, empty or
// unopenable file.
bool LoadText(const std::wstring& path, std::wstring& text);
// Stores the text in the ANSI code page when that is 932 and holds every character, else as
// UTF-16 with FF FE. The old file is replaced only once the new one is written in full; a
// file another program holds is waited for about a second, one this user may not replace
// not at all.
bool SaveText(const std::wstring& path, const std::wstring& text);
// SaveText as on a system whose ANSI code page is ansiCodePage.
bool SaveTextForCodePage(const std::wstring& path, const std::wstring& text, unsigned ansiCodePage);
// True when the file begins with FF FE or FE FF.
[[nodiscard]] bool IsUnicodeFile(const std::wstring& path);
// Rewrites the file as UTF-16 with FF FE (a missing one is created so). A file whose text
// would not survive whole (unreadable, not decodable without loss, or with a zero character
// before more text) is left as it is and the answer is false.
bool MakeUnicodeFile(const std::wstring& path);

// What a file was when it was read, to tell whether another program changed it since.
struct StampWhenRead {
  bool exists = false;
  uint64_t size = 0;
  uint64_t written = 0;  // the last write time
};
// The largest settings file that is read whole and converted.
inline constexpr uint64_t kMaxSettingsFileBytes = uint64_t{64} << 20;
// The whole file and its stamp, read at once without waiting for another program. A missing
// file gives true, no bytes and a stamp that says so; one that cannot be read now, or one
// larger than maxBytes (not read at all), false.
bool ReadFileOnce(const std::wstring& path, std::string& bytes, StampWhenRead& stamp, uint64_t maxBytes = UINT64_MAX);
// A file read for replacing, held open so that no other program can write it meanwhile.
struct HeldRead {
  win::FileHandle file;
  StampWhenRead stamp;
};
// As ReadFileOnce, keeping the file open with read and delete sharing only (writers are shut
// out) until ReplaceIfUnchanged lets it go. A file another program has open for writing
// cannot be read so now: false.
bool ReadFileHeld(const std::wstring& path, std::string& bytes, HeldRead& held, uint64_t maxBytes = UINT64_MAX);
// Puts the bytes in the file's place as SaveText does, only while the file is still as the
// stamp says: a file that appeared or changed since it was read is left alone (false).
bool ReplaceIfUnchanged(const std::wstring& path, const std::string& bytes, const StampWhenRead& stamp);
// The same for a held file: it is let go only when the new content is written in full, right
// before it takes the old one's place (a file open in any way cannot be replaced).
bool ReplaceIfUnchanged(const std::wstring& path, const std::string& bytes, HeldRead& held);
