// Small RAII holders for the Win32 handle kinds the program uses.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>
#include <wininet.h>

#include <utility>

namespace win {

// One owner of one handle; Traits says what "none" is and how to let it go.
template <typename Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Type h) noexcept : h_(h) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  [[nodiscard]] Type get() const noexcept { return h_; }
  [[nodiscard]] bool valid() const noexcept { return h_ != Traits::Invalid(); }
  explicit operator bool() const noexcept { return valid(); }

  [[nodiscard]] Type release() noexcept { return std::exchange(h_, Traits::Invalid()); }
  void reset(Type h = Traits::Invalid()) noexcept {
    Type old = std::exchange(h_, h);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

 private:
  Type h_ = Traits::Invalid();
};

struct KernelHandleTraits {  // CreateMutex, CreateProcess, CreateEvent: null means none
  using Type = HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile: INVALID_HANDLE_VALUE means none
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::CloseHandle(h); }
};
struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::FindClose(h); }
};
struct MemoryDcTraits {  // CreateCompatibleDC / CreateDC
  using Type = HDC;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteDC(h); }
};
template <typename T>
struct GdiObjectTraits {
  using Type = T;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteObject(h); }
};
struct EnhMetaFileTraits {
  using Type = HENHMETAFILE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DeleteEnhMetaFile(h); }
};
struct IconTraits {  // icons we created or extracted; never shared icons from LoadIcon
  using Type = HICON;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DestroyIcon(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::RegCloseKey(h); }
};
struct ModuleTraits {
  using Type = HMODULE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::FreeLibrary(h); }
};
struct CoTaskMemTraits {  // item identifier lists and other shell allocations
  using Type = void*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type p) noexcept { ::CoTaskMemFree(p); }
};

struct GlobalMemoryTraits {  // GlobalAlloc blocks: clipboard and drag payloads, DIB headers
  using Type = HGLOBAL;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::GlobalFree(h); }
};
struct DropTraits {  // the HDROP of WM_DROPFILES: its receiver frees it
  using Type = HDROP;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::DragFinish(h); }
};
struct InternetTraits {  // InternetOpen, InternetConnect, HttpOpenRequest, InternetOpenUrl
  using Type = HINTERNET;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept { ::InternetCloseHandle(h); }
};
struct ChangeNotificationTraits {  // FindFirstChangeNotification
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) noexcept { ::FindCloseChangeNotification(h); }
};
struct MetafileRecordingTraits {  // CreateEnhMetaFile: closing writes the file; the picture is let go
  using Type = HDC;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type h) noexcept {
    if (HENHMETAFILE picture = ::CloseEnhMetaFile(h)) ::DeleteEnhMetaFile(picture);
  }
};

using Handle = UniqueHandle<KernelHandleTraits>;
using FileHandle = UniqueHandle<FileHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;
using MemoryDc = UniqueHandle<MemoryDcTraits>;
using Bitmap = UniqueHandle<GdiObjectTraits<HBITMAP>>;
using Font = UniqueHandle<GdiObjectTraits<HFONT>>;
using Brush = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using Pen = UniqueHandle<GdiObjectTraits<HPEN>>;
using Region = UniqueHandle<GdiObjectTraits<HRGN>>;
using EnhMetaFile = UniqueHandle<EnhMetaFileTraits>;
using Icon = UniqueHandle<IconTraits>;
using RegKey = UniqueHandle<RegKeyTraits>;
using Module = UniqueHandle<ModuleTraits>;
using CoTaskMem = UniqueHandle<CoTaskMemTraits>;
using GlobalMemory = UniqueHandle<GlobalMemoryTraits>;
using Drop = UniqueHandle<DropTraits>;
using InternetHandle = UniqueHandle<InternetTraits>;
using MetafileRecording = UniqueHandle<MetafileRecordingTraits>;
using ChangeNotification = UniqueHandle<ChangeNotificationTraits>;

// Ends a recording and keeps its picture (a recording to a file has written the file).
[[nodiscard]] inline EnhMetaFile FinishRecording(MetafileRecording& recording) noexcept {
  HDC dc = recording.release();
  return EnhMetaFile(dc ? ::CloseEnhMetaFile(dc) : nullptr);
}

// A device context borrowed from a window: released to that same window.
class WindowDc {
 public:
  explicit WindowDc(HWND wnd) noexcept : wnd_(wnd), dc_(::GetDC(wnd)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ::ReleaseDC(wnd_, dc_);
  }
  [[nodiscard]] HDC get() const noexcept { return dc_; }
  [[nodiscard]] HWND window() const noexcept { return wnd_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND wnd_;
  HDC dc_;
};

// BeginPaint / EndPaint for one WM_PAINT.
class PaintDc {
 public:
  explicit PaintDc(HWND wnd) noexcept : wnd_(wnd) { dc_ = ::BeginPaint(wnd, &ps_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  ~PaintDc() { ::EndPaint(wnd_, &ps_); }
  [[nodiscard]] HDC get() const noexcept { return dc_; }
  [[nodiscard]] const PAINTSTRUCT& paint() const noexcept { return ps_; }

 private:
  HWND wnd_;
  PAINTSTRUCT ps_{};
  HDC dc_ = nullptr;
};

// Selects an object into a DC and puts the previous one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ obj) noexcept : dc_(dc), old_(dc && obj ? ::SelectObject(dc, obj) : nullptr) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (*this) ::SelectObject(dc_, old_);
  }
  // False when the object could not be selected (nothing is restored then).
  explicit operator bool() const noexcept { return old_ && old_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Saves a DC's state (mapping mode, colours, clipping) and restores it.
class SavedDc {
 public:
  explicit SavedDc(HDC dc) noexcept : dc_(dc), id_(dc ? ::SaveDC(dc) : 0) {}
  SavedDc(const SavedDc&) = delete;
  SavedDc& operator=(const SavedDc&) = delete;
  ~SavedDc() {
    if (id_) ::RestoreDC(dc_, id_);
  }

 private:
  HDC dc_;
  int id_;
};

// An owned COM interface pointer.
template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  explicit ComPtr(T* p) noexcept : p_(p) {}  // takes over one reference
  ComPtr(const ComPtr& o) noexcept : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(const ComPtr& o) noexcept {
    ComPtr(o).swap(*this);
    return *this;
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).swap(*this);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
  [[nodiscard]] T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // For functions that hand out a new reference through T**.
  [[nodiscard]] T** put() noexcept {
    reset();
    return &p_;
  }
  // put_void: put() for calls that hand the new reference out through void** (QueryInterface).
  [[nodiscard]] void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  template <typename U>
  [[nodiscard]] ComPtr<U> as(REFIID iid) const noexcept {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(iid, out.put_void());
    return out;
  }

 private:
  T* p_ = nullptr;
};

// CoInitializeEx for one scope; uninitialises only when this call succeeded.
class CoInit {
 public:
  explicit CoInit(DWORD model = COINIT_APARTMENTTHREADED) noexcept : hr_(::CoInitializeEx(nullptr, model)) {}
  CoInit(const CoInit&) = delete;
  CoInit& operator=(const CoInit&) = delete;
  ~CoInit() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  [[nodiscard]] HRESULT result() const noexcept { return hr_; }
  [[nodiscard]] bool ok() const noexcept { return SUCCEEDED(hr_); }

 private:
  HRESULT hr_;
};

// OleInitialize for one scope (drag-and-drop needs OLE, not just COM).
class OleInit {
 public:
  OleInit() noexcept : hr_(::OleInitialize(nullptr)) {}
  OleInit(const OleInit&) = delete;
  OleInit& operator=(const OleInit&) = delete;
  ~OleInit() {
    if (SUCCEEDED(hr_)) ::OleUninitialize();
  }
  [[nodiscard]] bool ok() const noexcept { return SUCCEEDED(hr_); }

 private:
  HRESULT hr_;
};

// Shows the wait cursor while a long operation runs in a message handler.
class WaitCursor {
 public:
  WaitCursor() noexcept : old_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  ~WaitCursor() { ::SetCursor(old_); }

 private:
  HCURSOR old_;
};

}  // namespace win
