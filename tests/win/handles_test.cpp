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
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
  }
  DWORD flags = 0;
  EXPECT_FALSE(::GetHandleInformation(raw, &flags)) << "the handle should be closed";
}

TEST(UniqueHandle, ReleaseGivesUpOwnershipAndResetClosesTheOldHandle) {
  HANDLE first = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  win::Handle h(first);
  h.reset(second);
  DWORD flags = 0;
  EXPECT_FALSE(::GetHandleInformation(first, &flags));
  HANDLE kept = h.release();
  EXPECT_EQ(kept, second);
  EXPECT_TRUE(::GetHandleInformation(second, &flags));
  ::CloseHandle(kept);
}

TEST(UniqueHandle, FileHandleTreatsInvalidHandleValueAsNone) {
  win::FileHandle none(::CreateFileW(L"Z:\\no\\such\\folder\\file.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(none.valid());
  win::FileHandle def;
  EXPECT_EQ(def.get(), INVALID_HANDLE_VALUE);
}

TEST(GdiHolders, BitmapIsDeletedAndSelectedObjectRestoresThePrevious) {
  win::MemoryDc dc(::CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  HGDIOBJ original = ::GetCurrentObject(dc.get(), OBJ_BITMAP);
  HBITMAP raw = ::CreateCompatibleBitmap(dc.get(), 8, 8);
  {
    win::Bitmap bmp(raw);
    {
      win::SelectedObject sel(dc.get(), bmp.get());
      EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), raw);
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), original);
    EXPECT_EQ(::GetObjectType(raw), static_cast<DWORD>(OBJ_BITMAP));
  }
  EXPECT_EQ(::GetObjectType(raw), 0u) << "the bitmap should be deleted";
}

TEST(GdiHolders, SavedDcRestoresMappingModeAndColours) {
  win::MemoryDc dc(::CreateCompatibleDC(nullptr));
  ::SetTextColor(dc.get(), RGB(1, 2, 3));
  {
    win::SavedDc saved(dc.get());
    ::SetMapMode(dc.get(), MM_ANISOTROPIC);
    ::SetTextColor(dc.get(), RGB(200, 100, 50));
  }
  EXPECT_EQ(::GetMapMode(dc.get()), MM_TEXT);
  EXPECT_EQ(::GetTextColor(dc.get()), RGB(1, 2, 3));
}

TEST(GdiHolders, WindowDcIsReleasedToItsOwnWindow) {
  HWND a = ::CreateWindowExW(0, L"STATIC", L"a", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = ::CreateWindowExW(0, L"STATIC", L"b", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  HDC seen = nullptr;
  {
    win::WindowDc dc(a);
    ASSERT_TRUE(dc);
    seen = dc.get();
    EXPECT_EQ(::WindowFromDC(seen), a);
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
  ULONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = this;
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
    win::ComPtr<IUnknown> p(&obj);  // takes the initial reference
    EXPECT_EQ(obj.refs, 1u);
    {
      win::ComPtr<IUnknown> copy = p;
      EXPECT_EQ(obj.refs, 2u);
      win::ComPtr<IUnknown> moved = std::move(copy);
      EXPECT_EQ(obj.refs, 2u);
      EXPECT_FALSE(copy);
    }
    EXPECT_EQ(obj.refs, 1u);
    auto q = p.as<IUnknown>(IID_IUnknown);
    EXPECT_EQ(obj.refs, 2u);
    (void)q.put();  // put releases what it held
    EXPECT_EQ(obj.refs, 1u);
  }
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
  EXPECT_EQ(hr, S_OK);
  if (SUCCEEDED(hr)) ::CoUninitialize();
}

}  // namespace
