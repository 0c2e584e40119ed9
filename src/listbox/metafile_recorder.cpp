#include "listbox/metafile_recorder.h"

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
  E_MetaF recorder;
  recorder.SetFileName(metafile);
  D_Image image;
  image.SetPath(source);
  // Without a recording there is nothing to draw into: the entry keeps a missing file and
  // the next fill tries again.
  if (recorder.Create(nullptr))
    image.Draw(recorder.GetDC(), RECT{0, 0, kPictureSize, kPictureSize});
  else
    ForgetCacheFolders();
  image.Reset();
  recorder.Close();
  ForgetUnplayable(metafile);
  return true;
}
