// Shell pictures of files: thumbnails where the shell offers them, else the large icon.
#pragma once

#include <windows.h>

#include <string>

#include "win/handles.h"

// D_Image: the drawn image of a file: its shell thumbnail, else its large icon.
// The picture of one file, loaded on the first Draw and kept until Reset.
class D_Image {
 public:
  D_Image() = default;
  virtual ~D_Image();
  D_Image(const D_Image&) = delete;
  D_Image& operator=(const D_Image&) = delete;

  virtual bool Reset();
  virtual bool SetPath(const std::wstring& path);
  virtual std::wstring GetPath() const { return path_; }
  virtual bool DrawToWindow(HWND wnd, int unused);
  // Draws the picture fitted into rect, keeping its proportions, centred.
  virtual bool Draw(HDC dc, const RECT& rect);

  [[nodiscard]] HBITMAP Bitmap() const { return bitmap_.get(); }
  [[nodiscard]] HICON Icon() const { return icon_.get(); }

 private:
  win::Bitmap bitmap_;
  win::Icon icon_;
  std::wstring path_;
  int width_ = 512;
  int height_ = 512;
};

// While one lives, the thread's picture look-ups keep the shell folder they bound last: a
// list's pictures come from one folder after the other. The thread's COM must outlive it.
class ShellFolderReuse {
 public:
  ShellFolderReuse();
  ~ShellFolderReuse();
  ShellFolderReuse(const ShellFolderReuse&) = delete;
  ShellFolderReuse& operator=(const ShellFolderReuse&) = delete;

 private:
  bool owner_;  // the outermost on its thread
};

// The shell's thumbnail of a file (owned by the caller), trying a ladder of sizes; null
// when the shell offers none.
[[nodiscard]] HBITMAP ExtractThumbnail(const std::wstring& path, int width, int height);
// Draws the icon fitted into rect at its proportions, centred.
bool DrawIconFit(HDC dc, const RECT& rect, HICON icon);
// Draws the whole bitmap at (x, y), stretched to width x height (0: its own size).
bool StretchBitmap(HDC dc, int x, int y, HBITMAP bitmap, int width, int height);
[[nodiscard]] SIZE GetBitmapSize(HBITMAP bitmap);
// The size (w x h) that keeps (bw x bh) in proportion and fits into (W x H).
[[nodiscard]] SIZE FitSize(int bw, int bh, int W, int H);
