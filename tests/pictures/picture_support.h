// Pictures, canvases and cache clean-up shared by the picture and list tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pictures/metafile_cache.h"
#include "pictures/memory_dc.h"
#include "win/handles.h"

namespace testing_support {

constexpr COLORREF kInk = RGB(0, 128, 0);  // a text colour that no background uses

// The red of RecordRedSquare, allowing for the halftone at its edges.
inline bool IsRed(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 48 && GetBValue(c) < 48; }

// A 512 x 512 solid red square recorded as an enhanced-metafile file.
inline std::wstring RecordRedSquare(const std::wstring& path) {
  HDC recording = ::CreateEnhMetaFileW(nullptr, path.c_str(), nullptr, nullptr);
  RECT square{0, 0, 512, 512};
  win::Brush red(::CreateSolidBrush(RGB(255, 0, 0)));
  ::FillRect(recording, &square, red.get());
  ::DeleteEnhMetaFile(::CloseEnhMetaFile(recording));
  return path;
}

// Whether a canvas sets its context up for text: the ink colour on a transparent background.
enum class CanvasText { kInked, kAsCreated };

// A 24-bit off-screen picture to draw into and read back.
struct Canvas {
  Canvas(int w, int h, BYTE clear = 0x40, CanvasText text = CanvasText::kInked) : width(w), height(h) {
    EXPECT_TRUE(memory.Create({w, h}, 24));
    memory.Fill(clear);  // a grey that no painter uses, so unpainted pixels show
    if (text == CanvasText::kInked) {
      ::SetTextColor(Dc(), kInk);
      ::SetBkMode(Dc(), TRANSPARENT);
    }
  }
  [[nodiscard]] HDC Dc() const { return memory.GetDC(); }
  [[nodiscard]] COLORREF At(int x, int y) const {
    ::GdiFlush();
    return ::GetPixel(Dc(), x, y);
  }
  void FillWith(int sysColor) const {
    RECT all{0, 0, width, height};
    win::Brush brush(::CreateSolidBrush(::GetSysColor(sysColor)));
    ::FillRect(Dc(), &all, brush.get());
  }
  // Where this and other differ inside the area, as "(x,y)", or empty when they agree.
  [[nodiscard]] std::string FirstDifference(const Canvas& other, RECT area) const {
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (At(x, y) != other.At(x, y)) return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return {};
  }
  [[nodiscard]] int CountOf(COLORREF colour, RECT area) const {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += At(x, y) == colour;
    return n;
  }
  [[nodiscard]] bool AllOf(COLORREF colour, RECT area) const {
    return CountOf(colour, area) == (area.right - area.left) * (area.bottom - area.top);
  }
  // Whether both hold the same pixels, byte for byte.
  [[nodiscard]] bool SameAs(const Canvas& other) const {
    ::GdiFlush();
    return std::memcmp(memory.Bits(), other.memory.Bits(), memory.Header()->biSizeImage) == 0;
  }

  Memory_DC memory;
  int width, height;
};

// The pictures recorded for fixture files, deleted with the fixture.
struct CacheCleaner {
  std::vector<std::wstring> paths;
  ~CacheCleaner() {
    for (const auto& p : paths) ::DeleteFileW(MetafileCache().MetafilePath(p).c_str());
  }
};

}  // namespace testing_support
