#include "pictures/icon_image.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdlib>

#include "pictures/memory_dc.h"
#include "util/file_system.h"
#include "util/strings.h"
#include "win/handles.h"

namespace {

// Not every MinGW import library carries this one.
const IID kIID_IExtractImage = {0xBB2E617C, 0x0920, 0x11d1, {0x9A, 0x0B, 0x00, 0xC0, 0x4F, 0xC2, 0xD6, 0xC1}};

// An item identifier list from the shell, freed with the task allocator.
using ItemIdList = win::UniqueHandle<win::CoTaskMemTraits>;

// A shell folder bound for the files in it, and its identifier from the desktop down.
struct BoundShellFolder {
  std::wstring folder;
  win::ComPtr<IShellFolder> bound;
  ItemIdList id;
};

void BindFolder(const std::wstring& folder, BoundShellFolder& into) {
  into.folder = folder;
  into.bound.reset();
  into.id.reset();
  win::ComPtr<IShellFolder> desktop;
  if (FAILED(::SHGetDesktopFolder(desktop.put())) || !desktop) return;
  std::wstring name = folder;
  PIDLIST_RELATIVE pidl = nullptr;
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, nullptr)) || !pidl) return;
  ItemIdList owned(pidl);
  if (FAILED(desktop->BindToObject(pidl, nullptr, IID_IShellFolder, into.bound.put_void()))) return;
  into.id = std::move(owned);
}

// The folder bound last on this thread, while a ShellFolderReuse lives on it. The thread keeps
// only a plain pointer: objects with destructors do not outlive every thread's end safely.
thread_local BoundShellFolder* t_last_folder = nullptr;

// A file as the shell knows it: its folder, bound, and its own identifier in that folder.
struct FileInShell {
  FileInShell() = default;
  FileInShell(const FileInShell&) = delete;  // folder may point at own
  FileInShell& operator=(const FileInShell&) = delete;

  BoundShellFolder own;  // the folder when the thread keeps none
  const BoundShellFolder* folder = nullptr;
  ItemIdList child;
};

// False when the shell cannot name the file from its folder (a drive, a folder given with a
// trailing separator, a name it does not parse).
bool FindInShell(const std::wstring& path, FileInShell& item) {
  std::wstring folder = FolderPart(path);
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';  // a drive's root
  std::wstring name = FileNamePart(path);
  if (name.empty()) return false;
  BoundShellFolder* bound = t_last_folder;
  if (!bound) {
    BindFolder(folder, item.own);
    bound = &item.own;
  } else if (!bound->bound || bound->folder != folder) {
    BindFolder(folder, *bound);
  }
  if (!bound->bound) return false;
  item.folder = bound;
  PIDLIST_RELATIVE pidl = nullptr;
  if (FAILED(bound->bound->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, nullptr)) || !pidl)
    return false;
  item.child.reset(pidl);
  return true;
}

win::ComPtr<IExtractImage> ExtractorFor(const FileInShell& item) {
  if (!item.folder || !item.child) return {};
  IShellFolder* shellFolder = item.folder->bound.get();
  PCUITEMID_CHILD child = static_cast<PCUITEMID_CHILD>(item.child.get());
  win::ComPtr<IExtractImage> extractor;
  HRESULT hr = shellFolder->GetUIObjectOf(nullptr, 1, &child, kIID_IExtractImage, nullptr, extractor.put_void());
  if (hr == CO_E_NOTINITIALIZED) {
    // The thread had no COM yet: initialise it for the rest of its life, as the shell needs it.
    ::CoInitialize(nullptr);
    hr = shellFolder->GetUIObjectOf(nullptr, 1, &child, kIID_IExtractImage, nullptr, extractor.put_void());
  }
  if (FAILED(hr)) return {};
  return extractor;
}

HBITMAP ThumbnailOf(const FileInShell& item, int width, int height) {
  win::ComPtr<IExtractImage> extractor = ExtractorFor(item);
  if (!extractor) return nullptr;
  const SIZE ladder[] = {{width, height}, {512, 512}, {384, 384}, {256, 256}, {192, 192},
                         {128, 128},     {96, 96},    {64, 64},    {48, 48},    {32, 32}};
  for (const SIZE& size : ladder) {
    wchar_t location[MAX_PATH]{};
    DWORD priority = 0;
    DWORD flags = IEIFLAG_SCREEN;
    HRESULT hr = extractor->GetLocation(location, MAX_PATH, &priority, &size, 32, &flags);
    if (hr != S_OK && hr != E_PENDING) continue;
    HBITMAP bitmap = nullptr;
    if (SUCCEEDED(extractor->Extract(&bitmap)) && bitmap) return bitmap;
  }
  return nullptr;
}

// The shell's large icon of the file (owned by the caller). Asked by the identifier already
// found where there is one: the shell would otherwise find the file again from the desktop
// down, folder by folder, a third of what a picture cost.
HICON ShellIcon(const FileInShell& item, const std::wstring& path) {
  SHFILEINFOW info{};
  if (item.folder && item.folder->id && item.child) {
    ItemIdList full(::ILCombine(static_cast<PCIDLIST_ABSOLUTE>(item.folder->id.get()),
                                static_cast<PCUIDLIST_RELATIVE>(item.child.get())));
    if (full && ::SHGetFileInfoW(static_cast<LPCWSTR>(full.get()), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_ICON))
      return info.hIcon;
  }
  if (::SHGetFileInfoW(path.c_str(), 0, &info, sizeof info, SHGFI_ICON)) return info.hIcon;
  return nullptr;
}

// A 32-bit top-down DIB section selected into its own memory context.
struct AlphaBitmap {
  win::MemoryDc dc{::CreateCompatibleDC(nullptr)};
  win::Bitmap bitmap;
  DWORD* bits = nullptr;
  HGDIOBJ old = nullptr;
  AlphaBitmap(int w, int h) {
    const BITMAPINFO bi = TopDown32BitInfo(w, h);
    void* p = nullptr;
    if (dc) bitmap.reset(::CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &p, nullptr, 0));
    if (bitmap) {
      bits = static_cast<DWORD*>(p);
      old = ::SelectObject(dc.get(), bitmap.get());
    }
  }
  ~AlphaBitmap() {
    if (old) ::SelectObject(dc.get(), old);
  }
  explicit operator bool() const { return bits != nullptr; }
};

// Metafile recorders do not all record DrawIconEx; a recorded picture must not come out
// empty. The icon is drawn into a bitmap with its transparency as alpha, and that bitmap is
// recorded with AlphaBlend, which every recorder keeps.
bool DrawIconIntoMetafile(HDC dc, int x, int y, int w, int h, HICON icon, SIZE natural) {
  if (natural.cx <= 0 || natural.cy <= 0) natural = {::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON)};
  AlphaBitmap image(natural.cx, natural.cy), mask(natural.cx, natural.cy);
  if (!image || !mask) return false;
  if (!::DrawIconEx(image.dc.get(), 0, 0, icon, natural.cx, natural.cy, 0, nullptr, DI_NORMAL)) return false;
  ::GdiFlush();
  const size_t count = static_cast<size_t>(natural.cx) * static_cast<size_t>(natural.cy);
  bool hasAlpha = false;
  for (size_t i = 0; i < count && !hasAlpha; ++i) hasAlpha = (image.bits[i] >> 24) != 0;
  if (!hasAlpha) {
    // An icon without an alpha channel: its mask tells what is transparent.
    ::DrawIconEx(mask.dc.get(), 0, 0, icon, natural.cx, natural.cy, 0, nullptr, DI_MASK);
    ::GdiFlush();
    for (size_t i = 0; i < count; ++i)
      image.bits[i] = (mask.bits[i] & 0x00FFFFFF) ? 0 : (image.bits[i] | 0xFF000000);
  }
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return ::AlphaBlend(dc, x, y, w, h, image.dc.get(), 0, 0, natural.cx, natural.cy, blend);
}

RECT Normalised(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

ShellFolderReuse::ShellFolderReuse() : owner_(t_last_folder == nullptr) {
  if (owner_) t_last_folder = new BoundShellFolder();
}

ShellFolderReuse::~ShellFolderReuse() {
  if (!owner_) return;
  delete t_last_folder;
  t_last_folder = nullptr;
}

SIZE FitSize(int bw, int bh, int W, int H) {
  double scale = static_cast<double>(bw) * H < static_cast<double>(bh) * W ? static_cast<double>(H) / bh
                                                                            : static_cast<double>(W) / bw;
  return {static_cast<LONG>(bw * scale), static_cast<LONG>(bh * scale)};
}

SIZE GetBitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || ::GetObjectW(bitmap, sizeof bm, &bm) == 0) return {0, 0};
  return {bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
}

bool StretchBitmap(HDC dc, int x, int y, HBITMAP bitmap, int width, int height) {
  SIZE own = GetBitmapSize(bitmap);
  if (width == 0 || height == 0) {
    width = own.cx;
    height = own.cy;
  }
  win::MemoryDc memory(::CreateCompatibleDC(dc));
  if (!memory) return false;
  win::SelectedObject selected(memory.get(), bitmap);
  if (!selected) return false;
  ::SetStretchBltMode(dc, COLORONCOLOR);
  ::SetStretchBltMode(dc, HALFTONE);
  ::StretchBlt(dc, x, y, width, height, memory.get(), 0, 0, own.cx, own.cy, SRCCOPY);
  return true;
}

bool DrawIconFit(HDC dc, const RECT& rect, HICON icon) {
  ICONINFO info{};
  SIZE natural{0, 0};
  if (::GetIconInfo(icon, &info)) {
    win::Bitmap color(info.hbmColor), mask(info.hbmMask);
    if (color) natural = GetBitmapSize(color.get());
  }
  RECT r = Normalised(rect);
  if (natural.cx > 0 && natural.cy > 0) {
    int W = r.right - r.left, H = r.bottom - r.top;
    if (W == 0) W = natural.cx;
    if (H == 0) H = natural.cy;
    SIZE fit = FitSize(natural.cx, natural.cy, W, H);
    int x = r.left + (W - fit.cx) / 2, y = r.top + (H - fit.cy) / 2;
    if (::GetObjectType(dc) == OBJ_ENHMETADC) return DrawIconIntoMetafile(dc, x, y, fit.cx, fit.cy, icon, natural);
    return ::DrawIconEx(dc, x, y, icon, fit.cx, fit.cy, 0, nullptr, DI_NORMAL);
  }
  if (::GetObjectType(dc) == OBJ_ENHMETADC) {
    int w = ::GetSystemMetrics(SM_CXICON), h = ::GetSystemMetrics(SM_CYICON);
    return DrawIconIntoMetafile(dc, r.left, r.top, w, h, icon, {w, h});
  }
  return ::DrawIconEx(dc, r.left, r.top, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

HBITMAP ExtractThumbnail(const std::wstring& path, int width, int height) {
  FileInShell item;
  return FindInShell(path, item) ? ThumbnailOf(item, width, height) : nullptr;
}

// ---- D_Image ----

D_Image::~D_Image() { Reset(); }

bool D_Image::Reset() {
  bitmap_.reset();
  icon_.reset();
  width_ = 512;
  height_ = 512;
  path_.clear();
  return true;
}

bool D_Image::SetPath(const std::wstring& path) {
  Reset();
  path_ = path;
  return true;
}

bool D_Image::DrawToWindow(HWND wnd, int) {
  if (path_.empty() || !wnd) return false;
  RECT rc{};
  ::GetClientRect(wnd, &rc);
  win::WindowDc dc(wnd);
  return dc && Draw(dc.get(), rc);
}

bool D_Image::Draw(HDC dc, const RECT& rect) {
  if (path_.empty()) return false;
  if (!bitmap_ && !icon_) {
    if (!FileExists(path_)) return false;
    width_ = std::max(32, static_cast<int>(std::labs(rect.right - rect.left)));
    height_ = std::max(32, static_cast<int>(std::labs(rect.bottom - rect.top)));
    FileInShell item;
    if (FindInShell(path_, item)) bitmap_.reset(ThumbnailOf(item, width_, height_));
    if (!bitmap_) icon_.reset(ShellIcon(item, path_));
  }
  RECT r = Normalised(rect);
  if (bitmap_) {
    SIZE own = GetBitmapSize(bitmap_.get());
    if (own.cx == 0 || own.cy == 0) return StretchBitmap(dc, r.left, r.top, bitmap_.get(), 0, 0);
    int W = r.right - r.left, H = r.bottom - r.top;
    if (W == 0) W = own.cx;
    if (H == 0) H = own.cy;
    SIZE fit = FitSize(own.cx, own.cy, W, H);
    return StretchBitmap(dc, r.left + (W - fit.cx) / 2, r.top + (H - fit.cy) / 2, bitmap_.get(), fit.cx, fit.cy);
  }
  if (icon_) return DrawIconFit(dc, rect, icon_.get());
  return false;
}
