// Splitting, joining and comparing wide texts, and taking paths apart without touching the
// file system. A separator is '\' or '/' unless a function says otherwise; case folding
// touches only the letters A to Z.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

// Splits at any one of the characters of `separators`, or at the whole `separators` text when
// `whole` is set. Split at characters, a piece that starts with a double quote or an
// apostrophe runs to its closing mark first, so separators inside quotes do not split; an
// unclosed quote keeps the rest whole. Split at the whole text, every occurrence splits, so
// joined lines always come apart again. Empty pieces between separators are kept, an empty
// last piece is not.
[[nodiscard]] std::vector<std::wstring> SplitText(const std::wstring& text, bool whole, const std::wstring& separators);
// String_Join: joins texts into one.
// The elements with `separator` between two of them.
[[nodiscard]] std::wstring String_Join(const std::vector<std::wstring>& list, const std::wstring& separator);
// Slashes become backslashes, doubled and trailing separators go (except a doubled one right
// after the first piece, which keeps "\\server" intact), and `separator` joins the pieces.
[[nodiscard]] std::wstring NormalizeSeparators(const std::wstring& path, wchar_t separator = L'\\');

[[nodiscard]] std::wstring ToLowerCase(const std::wstring& text);
[[nodiscard]] bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
// The position of `pattern` in `text` from `start`: an exact match first, else one without
// regard to case; std::wstring::npos when there is neither.
[[nodiscard]] size_t FindNoCase(const std::wstring& text, const std::wstring& pattern, size_t start = 0);

[[nodiscard]] bool IsSeparator(wchar_t c);
// The position of the last backslash, else of the last slash; npos with neither.
[[nodiscard]] size_t LastSeparator(const std::wstring& path);
[[nodiscard]] bool EndsWithSeparator(const std::wstring& text);
// Without one trailing backslash or slash.
[[nodiscard]] std::wstring StripSeparator(const std::wstring& text);
// What an empty path becomes when a separator is put on.
enum class EmptyPath {
  kStaysEmpty,  // "" stays "": there is no folder to end
  kGetsOne,     // "" becomes "\", as when a name is put after it
};
// Which trailing characters count as a separator already there.
enum class EndsIn {
  kEitherSeparator,  // a backslash or a slash
  kBackslashOnly,    // a backslash: "C:/x/" still gets one
};
// A backslash appended to a path that does not end in a separator.
[[nodiscard]] std::wstring WithTrailingSeparator(const std::wstring& path, EmptyPath empty = EmptyPath::kStaysEmpty,
                                                 EndsIn ends = EndsIn::kEitherSeparator);

// The text after the last backslash (else the last slash); the whole path with neither.
[[nodiscard]] std::wstring FileNamePart(const std::wstring& path);
// The name up to its last dot; empty for a name " " or one holding "?".
[[nodiscard]] std::wstring FileTitle(const std::wstring& path);
// The text after the last dot of the name, without the dot.
[[nodiscard]] std::wstring FileExtension(const std::wstring& path);
// The text before the last backslash (else the last slash); "\" with neither.
[[nodiscard]] std::wstring FolderPart(const std::wstring& path);
[[nodiscard]] std::wstring PathWithoutExtension(const std::wstring& path);
// `extension` may come with or without its dot; an empty one just drops the old extension.
[[nodiscard]] std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension);
// "C:" of a drive path, "\\server" of a network path; empty otherwise.
[[nodiscard]] std::wstring PathRoot(const std::wstring& path);
// "C:\" of a drive path, "\\server\share\" of a network path below its share.
[[nodiscard]] std::wstring RootFolder(const std::wstring& path);
// A display form of at most `max` characters: root and first folder, "...", and as many of
// the last folders as fit before the name; the name alone when even that is too long.
[[nodiscard]] std::wstring ShortenPath(const std::wstring& path, size_t max);

// Whether a root (drive or share) exists. A root found missing is remembered and answered
// from memory, so a dead share is not probed again while lists are drawn; the memory is
// dropped as a whole some tens of seconds later. Writes "reg" / "free" lines to stdout.
[[nodiscard]] bool IsRootReachable(const std::wstring& root);

// The existence test behind IsRootReachable (its clock is the program's). Tests put their
// own in place; null stands for the real one. Returns the previous test.
using RootExistsTest = bool (*)(const std::wstring& root);
RootExistsTest SetRootExistsTest(RootExistsTest test);
