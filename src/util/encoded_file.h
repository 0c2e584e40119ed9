// Text files in any encoding. Two families: the stream readers and writers (pages, command
// output, batch files) and the settings-file loaders and converters.
#pragma once

#include <string>
#include <vector>

// The whole file decoded (DecodeText); empty when it is missing, a folder or cannot be opened.
[[nodiscard]] std::wstring ReadTextFile(const std::wstring& path);
[[nodiscard]] std::vector<std::wstring> ReadTextLines(const std::wstring& path);
// The text as UTF-8 without a byte-order mark.
bool WriteUtf8Text(const std::wstring& path, const std::wstring& text);
// The text in code page 932 (Shift_JIS) without a mark; missing characters become "__".
bool WriteShiftJisText(const std::wstring& path, const std::wstring& text);

// The file's text by its mark, an XML declaration naming UTF-8, or DecodeText. False (and an
// empty text) for a missing, empty or unopenable file.
bool LoadText(const std::wstring& path, std::wstring& text);
// Stores the text in the ANSI code page when that is 932 and holds every character, else as
// UTF-16 with FF FE. The old file is replaced only once the new one is written in full.
bool SaveText(const std::wstring& path, const std::wstring& text);
// SaveText as on a system whose ANSI code page is ansiCodePage.
bool SaveTextForCodePage(const std::wstring& path, const std::wstring& text, unsigned ansiCodePage);
// True when the file begins with FF FE or FE FF.
[[nodiscard]] bool IsUnicodeFile(const std::wstring& path);
// Rewrites the file as UTF-16 with FF FE (a missing one is created so). A file whose text
// would not survive whole (unreadable, or with a zero character before more text) is left
// as it is and the answer is false.
bool MakeUnicodeFile(const std::wstring& path);
