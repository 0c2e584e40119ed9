#include "app/start_scan.h"

#include <utility>

#include "catalogue/text_list.h"
#include "util/work_folder.h"

namespace {

constexpr DWORD kPlainWaitMs = 5000;

std::vector<MetafileLookup> LookUpAll(const std::vector<std::wstring>& paths) {
  std::vector<MetafileLookup> looks;
  looks.reserve(paths.size());
  for (const std::wstring& path : paths) looks.push_back(LookUpMetafile(path));
  return looks;
}

}  // namespace

StartScan::StartScan() {
  // What the picture cache and the records work out once per process is worked out here,
  // before another thread can ask for it.
  (void)GetCacheBase();
  (void)GetDailyFolder();
  ended_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!ended_) return;  // the dialog's build finds everything itself
  try {
    thread_ = std::thread([this] {
      // The dialog is being made meanwhile, and its thread will wait for this one: this
      // thread's progress reporters only count (they show nothing off the window's thread).
      // The picture threads, made here, are up and waiting when the dialog's lists ask for
      // them. Made on the dialog's thread during its first build, their start-up held up that
      // build and its first paint.
      try {
        pictures_ = PictureWorker::Shared();
      } catch (...) {
        // No threads to be had: the lists ask again.
      }
      try {
        StartLists found;
        found.model = std::make_shared<const LauncherModel>(LauncherModel::Build(ResolveCatalogueRoots()));
        WriteCatalogueRecord(found.model->Folders());
        FolderListingScope listings;
        found.folderLooks = LookUpAll(found.model->Folders());
        found.programLooks = LookUpAll(found.model->ProgramsOf(-1));
        WriteCatalogueRecord(found.model->ProgramsOf(-1));
        lists_ = std::move(found);
      } catch (...) {
        // Out of memory: the dialog's build finds everything itself.
      }
      ::SetEvent(ended_.get());
    });
  } catch (...) {
    // No thread to be had: the same.
  }
}

StartScan::~StartScan() {
  if (thread_.joinable()) thread_.join();
}

std::optional<StartLists> StartScan::Take() {
  if (!thread_.joinable()) return std::nullopt;
  // A plain wait: asking for messages here, even only for those sent, could let the system
  // count the program as waiting for input before its dialog loop has shown the window once
  // (seen under Wine), and that first showing undoes a minimise that came meanwhile. The scan
  // sends this thread nothing (its progress reporters keep quiet); should something else of it
  // ever wait for this thread, the messages sent here are answered after a pause, not never.
  HANDLE ended = ended_.get();
  if (::WaitForSingleObject(ended, kPlainWaitMs) == WAIT_TIMEOUT) {
    while (::MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  thread_.join();
  return std::exchange(lists_, std::nullopt);
}
