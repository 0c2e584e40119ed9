#include "listbox/metafile_recorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listbox/icon_cache.h"
#include "listbox/icon_image.h"
#include "listbox/memory_dc.h"
#include "util/environment.h"
#include "util/work_folder.h"

namespace {

constexpr int kPictureSize = 512;

// The recorded bytes of source's picture, 512 x 512; empty when no recording could be made.
std::vector<BYTE> RecordPicture(const std::wstring& source) {
  win::MetafileRecording recording(::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr));
  if (!recording) return {};
  {
    D_Image image;
    image.SetPath(source);
    image.Draw(recording.get(), RECT{0, 0, kPictureSize, kPictureSize});
  }
  win::EnhMetaFile picture = win::FinishRecording(recording);
  const UINT size = picture ? ::GetEnhMetaFileBits(picture.get(), 0, nullptr) : 0;
  std::vector<BYTE> bytes(size);
  if (size == 0 || ::GetEnhMetaFileBits(picture.get(), size, bytes.data()) != size) return {};
  return bytes;
}

// Renames the open file over target, replacing it.
bool RenameOver(HANDLE file, const std::wstring& target) {
  const size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<std::uint64_t> buffer((offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t)) /
                                        sizeof(std::uint64_t) + 1);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(target.begin(), target.end(), info->FileName);
  info->FileName[target.size()] = L'\0';
  const DWORD infoBytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  return ::SetFileInformationByHandle(file, FileRenameInfo, info, infoBytes);
}

}  // namespace

E_MetaF::~E_MetaF() { Close(); }

bool E_MetaF::SetFileName(const std::wstring& path) {
  file_ = path;
  return true;
}

HDC E_MetaF::GetDC() { return Create(nullptr) ? dc_.get() : nullptr; }

bool E_MetaF::Create(const wchar_t* path) {
  if (path) file_ = path;
  if (file_.empty()) file_ = GetDailyFolder() + FormatNow(L"%H%M%S") + L".emf";
  if (dc_) return true;
  dc_.reset(::CreateEnhMetaFileW(nullptr, file_.c_str(), nullptr, nullptr));
  return dc_.valid();
}

bool E_MetaF::Close() {
  dc_.reset();  // ending the recording writes the file
  return true;
}

bool RecordIconMetafile(const std::wstring& source, const std::wstring& metafile) {
  // The picture is recorded in memory, written under a name of its own and renamed over the
  // cache file through the same handle: a reader never meets half a file, a recording that
  // stops early leaves nothing behind, and the file system is asked no more than it must be.
  std::vector<BYTE> bytes = RecordPicture(source);
  if (bytes.empty()) return true;  // nothing to draw into: the next fill tries again
  const std::wstring partial = metafile + L"." + std::to_wstring(::GetCurrentThreadId()) + L".part";
  bool recorded = false;
  {
    win::FileHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without the file the entry keeps a missing picture and the next fill tries again.
    if (!file) {
      ForgetCacheFolders();
      return true;
    }
    DWORD written = 0;
    recorded = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size() && RenameOver(file.get(), metafile);
  }
  // Only a picture that is there now forgets that its file could not be played; a failure is
  // not reported (the entry keeps its missing or old file and a later fill asks again).
  if (recorded)
    ForgetUnplayable(metafile);
  else
    ::DeleteFileW(partial.c_str());
  return true;
}
