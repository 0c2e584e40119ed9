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

// About a second for another program to let go of a file before it is replaced.
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplacePauseMs = 100;

std::wstring UpToZero(const std::wstring& text) { return text.substr(0, text.find(L'\0')); }

uint64_t Join(DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; }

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

bool StampOf(HANDLE file, StampWhenRead& stamp) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return false;
  stamp.exists = true;
  stamp.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  stamp.written = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  return true;
}

// The bytes of a file that exists and is not empty, and its stamp; false otherwise.
bool LoadBytes(const std::wstring& path, std::string& bytes, StampWhenRead& stamp) {
  bytes.clear();
  stamp = StampWhenRead{};
  F_Stat status(path);
  if (status.Failed() || status.GetSize() == 0) return false;
  win::FileHandle file;
  if (!OpenForReadRetry(path, file)) return false;
  return StampOf(file.get(), stamp) && ReadAll(file.get(), bytes);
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

// Whether another handle holds the file so that it cannot be deleted now. An access refusal
// for any other reason (the file's rights, a folder) is final and not worth waiting for.
bool HeldByAnother(const std::wstring& path) {
  win::FileHandle probe(::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool StillAsStamped(const std::wstring& path, const StampWhenRead& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = ::GetLastError();
    return !stamp.exists && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
  }
  return stamp.exists && Join(data.nFileSizeHigh, data.nFileSizeLow) == stamp.size &&
         Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime) == stamp.written;
}

// Replaces the file's content so that it is never lost half-way: the new content goes to a
// file beside it, which then takes the old one's place. Any failure leaves the old file as
// it was and removes the new one. With a stamp, a file that is no longer as it says is left
// alone, and a file that was missing is never replaced by the rename.
bool ReplaceContent(const std::wstring& path, const std::string& bytes, const StampWhenRead* stamp = nullptr,
                    win::FileHandle* hold = nullptr) {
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
  // Held until now, so that nobody wrote it while the new content was made.
  if (hold) hold->reset();
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (stamp && !stamp->exists ? 0 : MOVEFILE_REPLACE_EXISTING);
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (stamp && !StillAsStamped(path, *stamp)) break;
    if (::MoveFileExW(fresh.c_str(), path.c_str(), flags)) return true;
    const DWORD error = ::GetLastError();
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED && HeldByAnother(path));
    if (!held || attempt + 1 == kReplaceAttempts) break;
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
  StampWhenRead stamp;
  if (!LoadBytes(path, bytes, stamp)) return false;
  (void)DecodeFileText(bytes, ::GetACP(), text);
  return true;
}

bool SaveText(const std::wstring& path, const std::wstring& text) { return SaveTextForCodePage(path, text, ::GetACP()); }

bool SaveTextForCodePage(const std::wstring& path, const std::wstring& text, unsigned ansiCodePage) {
  const std::wstring t = UpToZero(text);
  std::string narrow;
  if (ansiCodePage == 932 && ToShiftJisExact(t, narrow)) return ReplaceContent(path, narrow);
  return ReplaceContent(path, "\xFF\xFE" + Utf16LeBytes(t));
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
  StampWhenRead stamp;
  if (LoadBytes(path, bytes, stamp)) {
    if (!DecodeFileText(bytes, ::GetACP(), text)) return false;
  } else if (FileExists(path, true)) {
    // Content that cannot be read now must not be replaced by nothing; an empty file is
    // replaced only while it is still empty.
    if (!ReadFileOnce(path, bytes, stamp) || !bytes.empty()) return false;
  }
  return ReplaceContent(path, "\xFF\xFE" + Utf16LeBytes(text), &stamp);
}

bool ReadFileOnce(const std::wstring& path, std::string& bytes, StampWhenRead& stamp, uint64_t maxBytes) {
  bytes.clear();
  stamp = StampWhenRead{};
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  return StampOf(file.get(), stamp) && stamp.size <= maxBytes && ReadAll(file.get(), bytes);
}

bool ReplaceIfUnchanged(const std::wstring& path, const std::string& bytes, const StampWhenRead& stamp) {
  return ReplaceContent(path, bytes, &stamp);
}

bool ReadFileHeld(const std::wstring& path, std::string& bytes, HeldRead& held, uint64_t maxBytes) {
  bytes.clear();
  held = HeldRead{};
  held.file = win::FileHandle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!held.file) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if (StampOf(held.file.get(), held.stamp) && held.stamp.size <= maxBytes && ReadAll(held.file.get(), bytes)) return true;
  held = HeldRead{};
  return false;
}

bool ReplaceIfUnchanged(const std::wstring& path, const std::string& bytes, HeldRead& held) {
  const bool replaced = ReplaceContent(path, bytes, &held.stamp, &held.file);
  held.file.reset();
  return replaced;
}
