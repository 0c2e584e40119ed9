#include "listbox/metafile_recorder.h"

#include <string>

#include "listbox/icon_cache.h"
#include "listbox/icon_image.h"
#include "listbox/memory_dc.h"
#include "util/environment.h"
#include "util/work_folder.h"

namespace {

constexpr int kPictureSize = 512;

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
  // The picture is written under a name of its own and then put in place, so that a reader
  // never meets half a file and a recording that stops early leaves nothing behind.
  const std::wstring partial = metafile + L"." + std::to_wstring(::GetCurrentThreadId()) + L".part";
  bool recorded = false;
  {
    E_MetaF recorder;
    recorder.SetFileName(partial);
    D_Image image;
    image.SetPath(source);
    // Without a recording there is nothing to draw into: the entry keeps a missing file and
    // the next fill tries again.
    if (recorder.Create(nullptr)) {
      image.Draw(recorder.GetDC(), RECT{0, 0, kPictureSize, kPictureSize});
      image.Reset();
      recorded = recorder.Close() &&
                 ::MoveFileExW(partial.c_str(), metafile.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
    } else {
      ForgetCacheFolders();
    }
  }
  // Only a picture that is there now forgets that its file could not be played; a failure is
  // not reported (the entry keeps its missing or old file and a later fill asks again).
  if (recorded)
    ForgetUnplayable(metafile);
  else
    ::DeleteFileW(partial.c_str());
  return true;
}
