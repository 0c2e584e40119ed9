/*
 * Path and separator helpers, comparisons that fold only A to Z, splitting with quote rules,
 * joining, path shortening, and a process-wide memory of unreachable roots. The root memory is
 * shared by threads under one mutex, forgets all its entries after a time that grows with its
 * length, and writes each change to stdout. Joining runs a progress reporter, so a long join on
 * the window's thread shows in the caption.
 */
#include "util/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "util/progress.h"
#include "util/file_system.h"
#include "win/seams.h"

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

size_t LastSeparator(const std::wstring& path) {
  size_t pos = path.rfind(L'\\');
  if (pos == std::wstring::npos) pos = path.rfind(L'/');
  return pos;
}

bool EndsWithSeparator(const std::wstring& text) { return !text.empty() && IsSeparator(text.back()); }

std::wstring StripSeparator(const std::wstring& text) {
  return EndsWithSeparator(text) ? text.substr(0, text.size() - 1) : text;
}

std::wstring WithTrailingSeparator(const std::wstring& path, EmptyPath empty, EndsIn ends) {
  if (path.empty()) return empty == EmptyPath::kStaysEmpty ? path : std::wstring(L"\\");
  // With kBackslashOnly, a trailing slash does not count, so "a/" becomes "a/\\".
  const bool ended = ends == EndsIn::kBackslashOnly ? path.back() == L'\\' : EndsWithSeparator(path);
  if (ended) return path;
  return path + L'\\';
}

std::vector<std::wstring> SplitText(const std::wstring& text, bool whole, const std::wstring& separators) {
  std::vector<std::wstring> list;
  // An empty whole separator would be found at every position without ever advancing.
  if (whole && separators.empty()) {
    // The whole text is one piece; an empty text gives no pieces.
    if (!text.empty()) list.push_back(text);
    return list;
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t sep;
    const wchar_t c = text[pos];
    if (whole) {
      // Only the whole separator ends a piece, quoted or not: a quotation mark without its
      // partner, or one closed after the next separator, would join pieces (lines of a file
      // into one), and a single separator character after a quote would cut a piece short.
      sep = text.find(separators, pos);
    } else if (c == L'"' || c == L'\'') {
      // Separators inside quotes do not split. The piece runs on to the first separator after the
      // closing quote and keeps its quotes: "\"a b\" c" split on a space gives "\"a b\"" and "c".
      // Without a closing quote, the rest becomes one piece.
      const size_t close = text.find(c, pos + 1);
      if (close == std::wstring::npos) break;
      sep = text.find_first_of(separators, close + 1);
    } else {
      sep = text.find_first_of(separators, pos);
    }
    if (sep == std::wstring::npos) break;
    list.push_back(text.substr(pos, sep - pos));
    // Two separators in a row give an empty piece, but a trailing separator adds no empty last
    // piece: "a,,b," gives "a", "", "b".
    pos = sep + (whole ? separators.size() : 1);
  }
  if (pos < text.size()) list.push_back(text.substr(pos));
  return list;
}

std::wstring String_Join(const std::vector<std::wstring>& list, const std::wstring& separator) {
  // One step per element; fewer than 10 elements show nothing.
  MessageMFC rep(L"::String_Join ...", list.size());
  std::wstring out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += list[i];
    rep.Step();
  }
  return out;
}

std::wstring NormalizeSeparators(const std::wstring& path, wchar_t separator) {
  // The first two passes keep backslashes and turn slashes into backslashes. The third drops empty
  // pieces except the first two, which keeps a leading double backslash. For example,
  // "\\\\srv//share\\x" becomes "\\\\srv\\share\\x". A trailing separator is lost.
  std::wstring p = String_Join(SplitText(path, false, L"\\"), L"\\");
  p = String_Join(SplitText(p, false, L"/"), L"\\");
  const std::vector<std::wstring> pieces = SplitText(p, false, L"\\");
  std::vector<std::wstring> kept;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (i < 2 || !pieces[i].empty()) kept.push_back(pieces[i]);
  return String_Join(kept, std::wstring(1, separator));
}

std::wstring ToLowerCase(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  // Different lengths never match; the exact comparison spares the lowering when it succeeds.
  return a == b || ToLowerCase(a) == ToLowerCase(b);
}

size_t FindNoCase(const std::wstring& text, const std::wstring& pattern, size_t start) {
  // Signed: a pattern longer than the text must not wrap around to a huge length.
  const long long room = static_cast<long long>(text.size()) - static_cast<long long>(pattern.size());
  // The exact search runs only when the pattern fits from start; otherwise only the folded search
  // runs.
  if (room >= static_cast<long long>(start)) {
    const size_t pos = text.find(pattern, start);
    if (pos != std::wstring::npos) return pos;
  }
  return ToLowerCase(text).find(ToLowerCase(pattern), start);
}

std::wstring FileNamePart(const std::wstring& path) {
  const size_t pos = LastSeparator(path);
  return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

std::wstring FileTitle(const std::wstring& path) {
  const std::wstring name = FileNamePart(path);
  // A name holding '?', as the placeholders do, has no title.
  if (name == L" " || name.find(L'?') != std::wstring::npos) return {};
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring FileExtension(const std::wstring& path) {
  const std::wstring name = FileNamePart(path);
  if (name == L" " || name.find(L'?') != std::wstring::npos) return {};
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::wstring FolderPart(const std::wstring& path) {
  const size_t pos = LastSeparator(path);
  // No separator gives a lone backslash, so PathWithoutExtension("a.txt") is "\\a".
  return pos == std::wstring::npos ? std::wstring(L"\\") : path.substr(0, pos);
}

std::wstring PathWithoutExtension(const std::wstring& path) {
  return WithTrailingSeparator(FolderPart(path), EmptyPath::kGetsOne) + FileTitle(path);
}

std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension) {
  std::wstring out = PathWithoutExtension(path);
  if (extension.empty()) return out;
  // A dot is added only when missing, so "txt" and ".txt" both turn "x.doc" into "x.txt".
  if (extension[0] != L'.') out += L'.';
  return out + extension;
}

std::wstring PathRoot(const std::wstring& path) {
  if (path.size() < 2) return {};
  if (path[1] == L':') return path.substr(0, 2);
  // For a double-separator start the root runs to the next backslash (else slash):
  // "\\\\srv\\share" gives "\\\\srv". Without one, there is no root.
  if ((path[0] == L'\\' && path[1] == L'\\') || (path[0] == L'/' && path[1] == L'/')) {
    size_t end = path.find(L'\\', 2);
    if (end == std::wstring::npos) end = path.find(L'/', 2);
    if (end == std::wstring::npos) return {};
    return path.substr(0, end);
  }
  return {};
}

std::wstring RootFolder(const std::wstring& path) {
  if (path.size() <= 3) return path;
  // "C:\\dir" gives "C:\\". Otherwise the root reaches the second backslash after index 2:
  // "\\\\srv\\share\\x" gives "\\\\srv\\share\\".
  if (path[1] == L':') return path.substr(0, 3);
  const size_t first = path.find(L'\\', 2);
  if (first == std::wstring::npos) return path;
  const size_t second = path.find(L'\\', first + 1);
  if (second == std::wstring::npos) return path;
  return path.substr(0, second + 1);
}

std::wstring ShortenPath(const std::wstring& path, size_t max) {
  if (max >= path.size()) return path;
  const std::wstring name = FileNamePart(path);
  // When the name alone does not fit, it comes back whole, longer than max.
  if (max < name.size()) return name;

  std::wstring head = PathRoot(path);
  if (path.size() >= name.size() + 4) {
    // Keep the first folder with the root (C:\Users), it says most about where the file is.
    size_t sep = path.find(L'\\', head.size() + 1);
    if (sep == std::wstring::npos) sep = path.find(L'/', head.size() + 1);
    if (sep != std::wstring::npos) head = path.substr(0, sep);
  }
  // The 5 is the length of "\\...\\". With "C:\\Users\\me\\docs\\file.txt" and max 22, head is
  // "C:\\Users" and the loop drops "me\\" and "docs\\", giving "C:\\Users\\...\\file.txt".
  if (max < name.size() + head.size() + 5) return name;

  size_t from = head.size();
  if (from < path.size() && IsSeparator(path[from])) ++from;
  std::wstring rest = path.substr(std::min(from, path.size()));
  while (max < rest.size() + head.size() + 5) {
    const size_t sep = rest.find_first_of(L"\\/");
    // The name itself is never dropped, so the result may still exceed max.
    if (sep == std::wstring::npos) break;
    rest.erase(0, sep + 1);
  }

  return WithTrailingSeparator(head) + L"...\\" + rest;
}

// ---- reachability of roots ----

namespace {

bool AccessRootExists(const std::wstring& root) { return AccessExists(root); }

// Asked by the lists on the window's thread and by the catalogue's walks on their workers.
struct RootMemory {
  std::mutex lock;
  std::vector<std::wstring> unreachable;
  // Seconds on the program's tick clock; the whole list is dropped when it grows stale.
  long long last_reset = 0;  // whole seconds
};

RootMemory& UnreachableRoots() {
  static RootMemory memory;
  static seams::ProcessState reset([] {
    std::lock_guard<std::mutex> hold(memory.lock);
    memory.unreachable.clear();
    memory.last_reset = 0;
  });
  return memory;
}

RootExistsTest& InstalledRootTest() {
  // Null given to SetRootExistsTest puts this default back.
  static RootExistsTest test = &AccessRootExists;
  return test;
}

// One tab-separated line per call, flushed at once.
void WriteLine(const wchar_t* label, const std::wstring& text) {
  std::fwprintf(stdout, L"%ls\t%ls\n", label, text.c_str());
  std::fflush(stdout);
}

}  // namespace

RootExistsTest SetRootExistsTest(RootExistsTest test) {
  const RootExistsTest old = InstalledRootTest();
  InstalledRootTest() = test ? test : &AccessRootExists;
  return old;
}

bool IsRootReachable(const std::wstring& root) {
  RootMemory& m = UnreachableRoots();
  {
    std::lock_guard<std::mutex> hold(m.lock);
    const long long now = static_cast<long long>(seams::TickCount() / 1000);
    // The longer the list, the longer it is kept: re-probing many dead roots is what costs.
    const long long keep = 10 * (static_cast<long long>(m.unreachable.size()) + 2);
    if (std::llabs(now - m.last_reset) > keep) {
      if (!m.unreachable.empty()) {
        WriteLine(L"free   ", String_Join(m.unreachable, L"\t"));
        m.unreachable.clear();
      }
      m.last_reset = now;
    }
    for (const auto& r : m.unreachable)
      if (r == root) return false;
  }
  // Probed without the lock: a dead share takes the system's time-out, and the other thread
  // asking meanwhile must not wait for it.
  if (InstalledRootTest()(root)) return true;
  std::lock_guard<std::mutex> hold(m.lock);
  // Another thread may have recorded the same root during the probe; checking again keeps it out
  // of the list twice.
  if (std::find(m.unreachable.begin(), m.unreachable.end(), root) != m.unreachable.end()) return false;
  // The list before the addition is logged, then the new root under "reg". Reachable roots are
  // never remembered.
  if (!m.unreachable.empty()) WriteLine(L"       ", String_Join(m.unreachable, L"\t"));
  WriteLine(L"reg    ", root);
  m.unreachable.push_back(root);
  return false;
}
