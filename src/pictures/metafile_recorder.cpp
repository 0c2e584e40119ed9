#include "pictures/metafile_recorder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/icon_image.h"
#include "util/environment.h"
#include "util/work_folder.h"
#include "win/seams.h"

namespace {

constexpr int kPictureSize = 512;

// How long a thread's reference for recordings is kept before it is made again, so that a
// change of display reaches the pictures recorded after it.
constexpr uint32_t kReferenceKeptMs = 1000;

// Ends the recording and gives its bytes; empty when it made no picture.
std::vector<BYTE> FinishedBytes(win::MetafileRecording& recording) {
  win::EnhMetaFile picture = win::FinishRecording(recording);
  const UINT size = picture ? ::GetEnhMetaFileBits(picture.get(), 0, nullptr) : 0;
  std::vector<BYTE> bytes(size);
  if (size == 0 || ::GetEnhMetaFileBits(picture.get(), size, bytes.data()) != size) return {};
  return bytes;
}

// The bytes of an empty recording made against ref (null: the display).
std::vector<BYTE> EmptyRecording(HDC ref) {
  win::MetafileRecording recording(::CreateEnhMetaFileW(ref, nullptr, nullptr, nullptr));
  return FinishedBytes(recording);
}

// A recording's header carries the sizes of its reference device. Asking the display for them
// goes to the window system for every recording; a recording context, made against the display,
// answers the same sizes from memory. It stands in only where an empty recording made against
// it is the very one made against the display, so that the files come out the same.
class RecordingReference {
 public:
  // The context to record against; null for the display itself.
  HDC Get() {
    const uint32_t now = seams::TickCount32();
    if (!made_ || now - madeAt_ >= kReferenceKeptMs) {
      made_ = true;
      madeAt_ = now;
      dc_.reset(::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr));
      const std::vector<BYTE> own = EmptyRecording(nullptr);
      usable_ = dc_ && !own.empty() && EmptyRecording(dc_.get()) == own;
    }
    return usable_ ? dc_.get() : nullptr;
  }

 private:
  win::MetafileRecording dc_;
  uint32_t madeAt_ = 0;
  bool made_ = false;
  bool usable_ = false;
};

// The thread's reference while a RecordingReuse lives on it. A plain pointer: objects with
// destructors do not outlive every thread's end safely.
thread_local RecordingReference* t_reference = nullptr;

// The recorded bytes of source's picture, 512 x 512; empty when no recording could be made.
std::vector<BYTE> RecordPicture(const std::wstring& source) {
  HDC reference = t_reference ? t_reference->Get() : nullptr;
  win::MetafileRecording recording(::CreateEnhMetaFileW(reference, nullptr, nullptr, nullptr));
  if (!recording && reference) recording.reset(::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr));
  if (!recording) return {};
  {
    D_Image image;
    image.SetPath(source);
    image.Draw(recording.get(), RECT{0, 0, kPictureSize, kPictureSize});
  }
  return FinishedBytes(recording);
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

RecordingReuse::RecordingReuse() : owner_(t_reference == nullptr) {
  if (owner_) t_reference = new RecordingReference();
}

RecordingReuse::~RecordingReuse() {
  if (!owner_) return;
  delete t_reference;
  t_reference = nullptr;
}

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

RecordedFile RecordPictureFile(const std::wstring& source, const std::wstring& metafile) {
  // The picture is recorded in memory, written under a name of its own and renamed over the
  // cache file through the same handle: a reader never meets half a file, a recording that
  // stops early leaves nothing behind, and the file system is asked no more than it must be.
  std::vector<BYTE> bytes = RecordPicture(source);
  if (bytes.empty()) return RecordedFile::kNothing;  // nothing to draw into: the next fill tries again
  const std::wstring partial = metafile + L"." + std::to_wstring(::GetCurrentThreadId()) + L".part";
  bool recorded = false;
  {
    win::FileHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without the file the entry keeps a missing picture and the next fill tries again.
    if (!file) return RecordedFile::kNoFile;
    DWORD written = 0;
    recorded = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size() && RenameOver(file.get(), metafile);
  }
  if (recorded) return RecordedFile::kPlaced;
  ::DeleteFileW(partial.c_str());
  return RecordedFile::kNothing;
}

bool RecordIconMetafile(const std::wstring& source, const std::wstring& metafile) {
  (void)RecordPictureFile(source, metafile);
  return true;
}
