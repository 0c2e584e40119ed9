#include "pictures/picture_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "file_bytes.h"
#include "pictures/memory_dc.h"
#include "temp_tree.h"

namespace {

using testing_support::TempTree;

// Waits for the worker to have nothing left, pumping this thread's messages meanwhile; false
// after about 20 s (a hang shows as a failed expectation).
bool WaitIdle(PictureWorker& worker) {
  const ULONGLONG end = ::GetTickCount64() + 20000;
  while (!worker.Idle()) {
    if (::GetTickCount64() > end) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// What a service learns of its files stays with it: a file found damaged is recorded again by
// that service alone, and its threads, recording the file, forget the mark.
TEST(PictureService, AFileFoundDamagedIsRecordedAgainByItsOwnServiceAlone) {
  TempTree t;
  const std::wstring source = t.File(L"notes.txt", "text");
  PictureService pictures, other;
  const std::wstring metafile = pictures.Cache().CachePath(source);
  ASSERT_EQ(other.Cache().CachePath(source), metafile);
  ASSERT_TRUE(testing_support::WriteBytes(metafile, std::string(300, 'x')));
  Memory_DC canvas;
  ASSERT_TRUE(canvas.Create({32, 32}, 24));
  EXPECT_EQ(RenderMetafile(canvas.GetDC(), metafile, RECT{0, 0, 20, 18}, kPictureBackground,
                           pictures.Cache().Unplayable().get()),
            MetafileRender::Unplayable);
  EXPECT_TRUE(NeedsRecording(pictures.Cache().LookUp(source)));
  EXPECT_FALSE(NeedsRecording(other.Cache().LookUp(source))) << "another service learnt of it";

  HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  std::shared_ptr<PictureWorker> worker = pictures.Worker();
  EXPECT_EQ(pictures.Worker(), worker) << "the same threads for every ask";
  worker->Submit(window, WM_APP + 9, 1, {PictureWorker::Job{0, source, metafile, true, {}}});
  EXPECT_TRUE(WaitIdle(*worker));
  EXPECT_FALSE(pictures.Cache().Unplayable()->Contains(metafile));
  EXPECT_FALSE(NeedsRecording(pictures.Cache().LookUp(source)));
  const std::string recorded = testing_support::ReadBytes(metafile);
  EXPECT_TRUE(IsPlayableMetafile(recorded.data(), recorded.size()));
  ::DestroyWindow(window);
  ::DeleteFileW(metafile.c_str());
}

// Once the service is gone and its threads have ended, nothing holds its cache.
TEST(PictureService, ItsThreadsLetTheCacheGoWhenTheyEnd) {
  std::weak_ptr<MetafileCache> cache;
  {
    PictureService pictures;
    cache = pictures.SharedCache();
    EXPECT_TRUE(pictures.Worker()->Idle());
  }
  EXPECT_TRUE(cache.expired());
}

}  // namespace
