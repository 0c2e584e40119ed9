/*
 * Checks the RAII holders from win/handles.h against real Windows objects. Each test creates a
 * kernel, GDI, COM, global-memory, WinINet or metafile object and hands it to a holder. It then
 * asks Windows directly whether the object is still alive after the holder goes out of scope, is
 * moved, or is released or reset. Liveness is probed with calls that fail on a dead handle:
 * GetHandleInformation, GetObjectType returning 0, GlobalFlags returning GMEM_INVALID_HANDLE, and
 * InternetQueryOptionW.
 */
#include "win/handles.h"

#include <gtest/gtest.h>

namespace {

TEST(UniqueHandle, ClosesOnScopeExitAndMoveTransfersOwnership) {
  HANDLE raw = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    win::Handle a(raw);
    win::Handle b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), raw);
    DWORD flags = 0;
    // Inside the scope the event must still be open, showing that the move handed the handle over
    // without closing it.
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
  }
  DWORD flags = 0;
  // Leaving the scope ran b's destructor, which closed the event, so the query on the old raw
  // value now fails.
  EXPECT_FALSE(::GetHandleInformation(raw, &flags)) << "the handle should be closed";
}

TEST(UniqueHandle, ReleaseGivesUpOwnershipAndResetClosesTheOldHandle) {
  HANDLE first = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  win::Handle h(first);
  // reset closes the handle it held before adopting the new one; the test never closes first
  // itself, so the failing query below proves the holder did.
  h.reset(second);
  DWORD flags = 0;
  EXPECT_FALSE(::GetHandleInformation(first, &flags));
  // release hands the handle back without closing it, so the test must close kept itself.
  HANDLE kept = h.release();
  EXPECT_EQ(kept, second);
  EXPECT_TRUE(::GetHandleInformation(second, &flags));
  ::CloseHandle(kept);
}

TEST(UniqueHandle, FileHandleTreatsInvalidHandleValueAsNone) {
  // A missing path makes CreateFileW return INVALID_HANDLE_VALUE rather than null, and FileHandle
  // must treat that value as empty.
  win::FileHandle none(::CreateFileW(L"Z:\\no\\such\\folder\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(none.valid());
  win::FileHandle def;
  EXPECT_EQ(def.get(), INVALID_HANDLE_VALUE);
}

TEST(GdiHolders, BitmapIsDeletedAndSelectedObjectRestoresThePrevious) {
  win::MemoryDc dc(::CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  // A fresh memory DC starts with a default bitmap selected; it is recorded so the restore can be
  // compared against it.
  HGDIOBJ original = ::GetCurrentObject(dc.get(), OBJ_BITMAP);
  HBITMAP raw = ::CreateCompatibleBitmap(dc.get(), 8, 8);
  {
    win::Bitmap bmp(raw);
    {
      // The selection scope sits inside the bitmap's scope so the bitmap is deselected before it
      // is deleted, since a bitmap still selected into a DC cannot be deleted.
      win::SelectedObject sel(dc.get(), bmp.get());
      EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), raw);
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), original);
    // Deselecting alone must not delete the bitmap; it stays alive until bmp is destroyed.
    EXPECT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_BITMAP));
  }
  // GetObjectType returns 0 once a GDI handle has been deleted.
  EXPECT_EQ(::GetObjectType(raw), 0u) << "the bitmap should be deleted";
}

TEST(GdiHolders, SavedDcRestoresMappingModeAndColours) {
  win::MemoryDc dc(::CreateCompatibleDC(nullptr));
  ::SetTextColor(dc.get(), RGB(1, 2, 3));
  {
    // SavedDc snapshots the DC state on construction and restores it on destruction, undoing both
    // changes made inside the scope.
    win::SavedDc saved(dc.get());
    ::SetMapMode(dc.get(), MM_ANISOTROPIC);
    ::SetTextColor(dc.get(), RGB(200, 100, 50));
  }
  // MM_TEXT is the mapping mode of a new DC, so seeing it again means the anisotropic mode was
  // undone.
  EXPECT_EQ(::GetMapMode(dc.get()), MM_TEXT);
  EXPECT_EQ(::GetTextColor(dc.get()), RGB(1, 2, 3));
}

TEST(GdiHolders, WindowDcIsReleasedToItsOwnWindow) {
  HWND a = ::CreateWindowExW(0, L"STATIC", L"a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = ::CreateWindowExW(0, L"STATIC", L"b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  // The DC handle is kept outside the scope so its release can be checked after the holder is
  // gone.
  HDC seen = nullptr;
  {
    win::WindowDc dc(a);
    ASSERT_TRUE(dc);
    seen = dc.get();
    EXPECT_EQ(::WindowFromDC(seen), a);
    // The holder remembers the window the DC came from, which it needs to release the DC to that
    // window.
    EXPECT_EQ(dc.window(), a);
  }
  // Released to a: the same DC handed back to b's owner would fail to release now.
  EXPECT_EQ(::ReleaseDC(a, seen), 0) << "the DC was not released by the holder";
  ::DestroyWindow(a);
  ::DestroyWindow(b);
}

// A COM object that counts its references.
class Counted : public IUnknown {
 public:
  // Starts at 1 for the creator's reference; Release never deletes, so this stack object can still
  // be read after its count reaches 0.
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = this;
      // QueryInterface hands out a new reference, which is why as<IUnknown>() raises the count by
      // one.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST(ComPtr, CountsReferencesThroughCopyMoveAndPut) {
  Counted obj;
  {
    // The pointer adopts the existing reference without calling AddRef, so the count stays at 1.
    win::ComPtr<IUnknown> p(&obj);  // takes the initial reference
    EXPECT_EQ(obj.refs, 1u);
    {
      win::ComPtr<IUnknown> copy = p;
      EXPECT_EQ(obj.refs, 2u);
      win::ComPtr<IUnknown> moved = std::move(copy);
      // A move transfers the reference instead of adding one, leaving copy empty.
      EXPECT_EQ(obj.refs, 2u);
      EXPECT_FALSE(copy);
    }
    // moved's destructor dropped its reference, and the emptied copy released nothing, so the
    // count is back to 1.
    EXPECT_EQ(obj.refs, 1u);
    auto q = p.as<IUnknown>(IID_IUnknown);
    EXPECT_EQ(obj.refs, 2u);
    (void)q.put();  // put releases what it held
    EXPECT_EQ(obj.refs, 1u);
  }
  // p's destructor drops the last reference; q was emptied by put, so nothing else released.
  EXPECT_EQ(obj.refs, 0u);
}

TEST(CoInit, NestedInitialisationsAreBalanced) {
  {
    win::CoInit outer;
    ASSERT_TRUE(outer.ok());
    win::CoInit inner;  // S_FALSE: still needs its own CoUninitialize
    EXPECT_EQ(inner.result(), S_FALSE);
  }
  // Fully uninitialised again: a fresh call is the first one.
  HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // S_OK rather than S_FALSE shows both holders called CoUninitialize, leaving the thread
  // uninitialised.
  EXPECT_EQ(hr, S_OK);
  if (SUCCEEDED(hr)) ::CoUninitialize();
}

TEST(GlobalMemory, TheBlockIsFreedWithItsHolderAndMovesWithIt) {
  HGLOBAL raw = ::GlobalAlloc(GMEM_MOVEABLE, 64);
  ASSERT_NE(raw, nullptr);
  {
    win::GlobalMemory a(raw);
    win::GlobalMemory b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    // GlobalSize may round the block up, hence at least 64.
    EXPECT_GE(::GlobalSize(raw), 64u);
  }
  EXPECT_EQ(::GlobalFlags(raw), static_cast<UINT>(GMEM_INVALID_HANDLE)) << "the block should be freed";
  win::GlobalMemory kept(::GlobalAlloc(GMEM_FIXED, 16));
  HGLOBAL given = kept.release();
  // GlobalFree returns null on success, so a successful free proves that release did not free the
  // block.
  EXPECT_EQ(::GlobalFree(given), nullptr) << "a released block is the taker's to free";
}

TEST(InternetHandle, IsClosedWithItsHolder) {
  HINTERNET raw = ::InternetOpenW(L"KelpaHandleTest", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(raw, nullptr);
  {
    win::InternetHandle session(raw);
    DWORD type = 0, size = sizeof type;
    // The handle type confirms the holder exposes the original session handle unchanged.
    EXPECT_TRUE(::InternetQueryOptionW(session.get(), INTERNET_OPTION_HANDLE_TYPE, &type, &size));
    EXPECT_EQ(type, static_cast<DWORD>(INTERNET_HANDLE_TYPE_INTERNET));
  }
  DWORD type = 0, size = sizeof type;
  EXPECT_FALSE(::InternetQueryOptionW(raw, INTERNET_OPTION_HANDLE_TYPE, &type, &size)) << "should be closed";
}

std::wstring TempFileName(const wchar_t* name) {
  wchar_t folder[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, folder);
  // Appending the process id keeps parallel test processes from writing the same file.
  return std::wstring(folder) + name + std::to_wstring(::GetCurrentProcessId()) + L".emf";
}

TEST(MetafileRecording, EndingTheRecordingWritesTheFileAndLetsThePictureGo) {
  const std::wstring path = TempFileName(L"kelpa-recording-");
  HDC raw = nullptr;
  {
    win::MetafileRecording recording(::CreateEnhMetaFileW(nullptr, path.c_str(), nullptr, nullptr));
    ASSERT_TRUE(recording);
    raw = recording.get();
    EXPECT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_ENHMETADC));
    RECT square{0, 0, 50, 50};
    ::FillRect(recording.get(), &square, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  }
  EXPECT_EQ(::GetObjectType(raw), 0u) << "the recording context should be gone";
  // Opening succeeds only for a completed file, so a valid handle shows the holder ended the
  // recording.
  win::EnhMetaFile played(::GetEnhMetaFileW(path.c_str()));
  EXPECT_TRUE(played) << "the file should be complete";
  played.reset();
  ::DeleteFileW(path.c_str());
}

TEST(MetafileRecording, FinishingKeepsThePictureForTheCaller) {
  // A null file name records into memory, so the picture exists only as the handle FinishRecording
  // returns.
  win::MetafileRecording recording(::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(recording);
  RECT square{0, 0, 20, 20};
  ::FillRect(recording.get(), &square, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  // FinishRecording takes the DC out of the recording and returns the finished metafile, leaving
  // the recording empty.
  win::EnhMetaFile picture = win::FinishRecording(recording);
  EXPECT_FALSE(recording);
  ASSERT_TRUE(picture);
  // With a null buffer the call returns the metafile's size in bytes, which is nonzero once
  // something was drawn.
  EXPECT_GT(::GetEnhMetaFileBits(picture.get(), 0, nullptr), 0u);
  win::MetafileRecording none;
  // Finishing an empty recording yields an empty picture.
  EXPECT_FALSE(win::FinishRecording(none));
}

}  // namespace
