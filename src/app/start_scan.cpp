#include "app/start_scan.h"

#include <system_error>
#include <utility>

#include "catalogue/text_list.h"
#include "util/work_folder.h"

namespace {

constexpr DWORD kPlainWaitMs = 5000;

std::vector<MetafileLookup> LookUpAll(MetafileCache& cache, const std::vector<std::wstring>& paths) {
  std::vector<MetafileLookup> looks;
  looks.reserve(paths.size());
  for (const std::wstring& path : paths) looks.push_back(cache.LookUp(path));
  return looks;
}

}  // namespace

StartScan::StartScan(std::shared_ptr<PictureService> pictures) {
  // What the records work out once per process is worked out here, before another thread can
  // ask for it.
  (void)GetDailyFolder();
  // No thread to be had, or a scan that fails: the dialog's build finds everything itself.
  // Taken in the dialog's start, so it is waited for without a bound, as a build on the
  // dialog's own thread would be.
  (void)thread_.Start(
      L"start scan",
      [this, pictures = std::move(pictures)](const StopSignal&) {
        // The dialog is being made meanwhile, and its thread will wait for this one: this
        // thread's progress reporters only count (they show nothing off the window's thread).
        // The picture threads, made here, are up and waiting when the dialog's lists ask for
        // them, and their start-up holds up neither the dialog's first build nor its paint.
        try {
          (void)pictures->Worker();
        } catch (const std::system_error&) {
          // No threads to be had (reported where they failed): the lists ask again.
        }
        StartLists found;
        found.model = std::make_shared<const LauncherModel>(LauncherModel::Build(ResolveCatalogueRoots()));
        WriteCatalogueRecord(found.model->Folders());
        FolderListingScope listings;
        found.folderLooks = LookUpAll(pictures->Cache(), found.model->Folders());
        found.programLooks = LookUpAll(pictures->Cache(), found.model->ProgramsOf(-1));
        WriteCatalogueRecord(found.model->ProgramsOf(-1));
        lists_ = std::move(found);
      },
      std::nullopt);
}

StartScan::~StartScan() = default;

std::optional<StartLists> StartScan::Take() {
  if (!thread_.Running()) return std::nullopt;
  // A plain wait: asking for messages here, even only for those sent, could let the system
  // count the program as waiting for input before its dialog loop has shown the window once
  // (seen under Wine), and that first showing undoes a minimise that came meanwhile. The scan
  // sends this thread nothing (its progress reporters keep quiet); should something else of it
  // ever wait for this thread, the messages sent here are answered after a pause, not never.
  HANDLE ended = thread_.Ended();
  if (::WaitForSingleObject(ended, kPlainWaitMs) == WAIT_TIMEOUT) {
    while (::MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  thread_.Stop();
  return std::exchange(lists_, std::nullopt);
}
