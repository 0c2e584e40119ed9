#include "util/encoded_file.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "util/file_system.h"
#include "util/text_encoding.h"
#include "util/value_text.h"
#include "util/text_file.h"
#include "win/handles.h"

namespace {

constexpr int kReplaceAttempts = 100;
constexpr DWORD kReplacePauseMs = 100;

std::wstring UpToZero(const std::wstring& text) { return text.substr(0, text.find(L'\0')); }

bool StartsWith(const std::string& b, const char* mark, size_t length) {
  return b.size() >= length && b.compare(0, length, mark, length) == 0;
}

// The whole content of an open file.
bool ReadAll(HANDLE file, std::string& bytes) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0) return false;
  bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(file, bytes.data() + done, want, &got, nullptr)) return false;
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return true;
}

// The bytes of a file that exists and is not empty; false otherwise.
bool LoadBytes(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  F_Stat status(path);
  if (status.Failed() || status.GetSize() == 0) return false;
  win::FileHandle file;
  if (!OpenForReadRetry(path, file)) return false;
  return ReadAll(file.get(), bytes);
}

// True when a zero unit of the given size comes before a unit that is not zero: the text,
// which ends at its first zero, would not hold all of the content.
bool ZeroBeforeContent(const std::string& b, size_t from, size_t unit) {
  bool zeroSeen = false;
  for (size_t i = from; i + unit <= b.size(); i += unit) {
    bool zero = true;
    for (size_t k = 0; k < unit; ++k) zero = zero && b[i + k] == 0;
    if (zero) zeroSeen = true;
    else if (zeroSeen) return true;
  }
  return false;
}

// The settings-file decoding; complete is false when text ends before the content does.
std::wstring DecodeLoaded(std::string bytes, bool& complete) {
  if (StartsWith(bytes, "\xFE\xFF", 2) || StartsWith(bytes, "\xFF\xFE", 2)) {
    const bool bigEndian = bytes[0] == '\xFE';
    bytes.erase(0, 2);
    bytes.append(2, '\0');
    if (bigEndian)
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    complete = !ZeroBeforeContent(bytes, 0, 2);
    std::wstring text(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return UpToZero(text);
  }
  if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
    complete = !ZeroBeforeContent(bytes, 3, 1);
    return FromUtf8(bytes.substr(3));
  }
  if (XmlEncoding(FromShiftJis(bytes)) == kEncodingUtf8) {
    complete = !ZeroBeforeContent(bytes, 0, 1);
    return FromUtf8(bytes);
  }
  // Marked UTF-32 drops its zero units instead of ending at them.
  complete = StartsWith(bytes, std::string("\x00\x00\xFE\xFF", 4).c_str(), 4) || !ZeroBeforeContent(bytes, 0, 1);
  return DecodeText(bytes);
}

bool WriteAll(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!::WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return ::FlushFileBuffers(file) != FALSE;
}

bool IsReadOnly(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Replaces the file's content so that it is never lost half-way: the new content goes to a
// file beside it, which then takes the old one's place. Any failure leaves the old file as
// it was and removes the new one.
bool ReplaceContent(const std::wstring& path, const std::string& bytes) {
  // Replacing is not writing: a read-only file must refuse it as it refuses a write.
  if (IsReadOnly(path)) return false;
  const std::wstring fresh = path + L".~new";
  {
    win::FileHandle file;
    if (!OpenForWriteRetry(fresh, file)) return false;
    if (!WriteAll(file.get(), bytes)) {
      file.reset();
      ::DeleteFileW(fresh.c_str());
      return false;
    }
  }
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (::MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = ::GetLastError();
    // Only another process holding the old file is worth waiting for.
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED && !IsReadOnly(path) && !IsFolder(path));
    if (!held) break;
    ::Sleep(kReplacePauseMs);
  }
  ::DeleteFileW(fresh.c_str());
  return false;
}

}  // namespace

std::wstring ReadTextFile(const std::wstring& path) {
  if (!FileExists(path) || IsFolder(path)) return {};
  std::string bytes;
  if (FILE* file = OpenFileRetry(path, L"rb")) {
    const long long size = ::_filelengthi64(::_fileno(file));
    if (size > 0) {
      bytes.resize(static_cast<size_t>(size));
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
    std::fclose(file);
  }
  return DecodeOwnedText(std::move(bytes));
}

std::vector<std::wstring> ReadTextLines(const std::wstring& path) { return SplitLines(ReadTextFile(path)); }

bool WriteUtf8Text(const std::wstring& path, const std::wstring& text) { return WriteBinary(path, ToUtf8(text)); }

bool WriteShiftJisText(const std::wstring& path, const std::wstring& text) {
  return WriteBinary(path, ToShiftJis(text));
}

bool LoadText(const std::wstring& path, std::wstring& text) {
  text.clear();
  std::string bytes;
  if (!LoadBytes(path, bytes)) return false;
  bool complete = true;
  text = DecodeLoaded(std::move(bytes), complete);
  return true;
}

bool SaveText(const std::wstring& path, const std::wstring& text) { return SaveTextForCodePage(path, text, ::GetACP()); }

bool SaveTextForCodePage(const std::wstring& path, const std::wstring& text, unsigned ansiCodePage) {
  const std::wstring t = UpToZero(text);
  if (ansiCodePage == 932) {
    BOOL usedDefault = FALSE;
    std::string narrow(t.size() * 2 + 1, '\0');
    const int n = t.empty() ? 0
                            : ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, t.data(), static_cast<int>(t.size()),
                                                    narrow.data(), static_cast<int>(narrow.size()), nullptr,
                                                    &usedDefault);
    narrow.resize(n > 0 ? static_cast<size_t>(n) : 0);
    // A look-alike stand-in would lose the character just as the default one would.
    if (!usedDefault && (t.empty() || n > 0) && FromShiftJis(narrow) == t) return ReplaceContent(path, narrow);
  }
  return ReplaceContent(path, "\xFF\xFE" + ByteImage(t));
}

bool IsUnicodeFile(const std::wstring& path) {
  F_Stat status(path);
  if (status.Failed() || status.GetSize() == 0) return false;
  win::FileHandle file;
  if (!OpenForReadRetry(path, file)) return false;
  unsigned char head[2]{};
  DWORD got = 0;
  if (!::ReadFile(file.get(), head, 2, &got, nullptr) || got != 2) return false;
  return (head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF);
}

bool MakeUnicodeFile(const std::wstring& path) {
  if (IsUnicodeFile(path)) return true;
  std::wstring text;
  std::string bytes;
  if (LoadBytes(path, bytes)) {
    bool complete = true;
    text = DecodeLoaded(std::move(bytes), complete);
    if (!complete) return false;
  } else if (FileExists(path, true)) {
    return false;  // content that cannot be read now must not be replaced by nothing
  }
  return ReplaceContent(path, "\xFF\xFE" + ByteImage(UpToZero(text)));
}
