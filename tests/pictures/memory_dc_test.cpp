/*
 * Tests of Memory_DC and of drawing enhanced metafiles into list cells: the bitmap header that
 * Create builds, what each operation does with no bitmap, proportional and centred drawing, the
 * one-line report of a failed blit, the helpers RenderSizeForCell and FitPlayRect, and
 * DrawMetafile into a cell of a black target. Each drawing test calls GdiFlush before reading
 * pixels back with GetPixel, so that batched GDI work has reached the bitmap.
 */
#include "pictures/memory_dc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <vector>

#include "file_bytes.h"
#include "picture_support.h"
#include "temp_tree.h"
#include "win/handles.h"

namespace {

using testing_support::ReadBytes;
using testing_support::RecordRedSquare;
using testing_support::TempTree;
using testing_support::WriteBytes;

// One Create call: the requested size and bit depth, and the width, height and biSizeImage the
// header must then hold.
struct HeaderCase {
  SIZE size;
  WORD bits;
  LONG width, height;
  DWORD imageBytes;
};

TEST(Memory_DC, HeaderSizesAndRowPadding) {
  // Rows are padded to whole 4-byte words: 80 pixels at 24 bits are 240 bytes, or 60 words, times
  // 72 rows; 3 pixels at 16 bits are 6 bytes, padded to 8; 10 pixels at 32 bits are already 40
  // bytes.
  const HeaderCase cases[] = {
      {{0, -5}, 24, 1, 1, 4},           // sides below 1 are raised to 1
      {{80, 72}, 24, 80, 72, 60 * 4 * 72},
      {{3, 2}, 16, 3, 2, 2 * 4 * 2},     // 48 bits padded to two words
      {{10, 10}, 32, 10, 10, 400},
  };
  for (const auto& c : cases) {
    Memory_DC m;
    ASSERT_TRUE(m.Create(c.size, c.bits));
    const BITMAPINFOHEADER* h = m.Header();
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, c.width);
    EXPECT_EQ(h->biHeight, c.height);  // positive: rows run bottom-up
    EXPECT_EQ(h->biPlanes, 1);
    EXPECT_EQ(h->biBitCount, c.bits);
    EXPECT_EQ(h->biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h->biSizeImage, c.imageBytes);
    // Reading the last byte of biSizeImage checks that the bits are at least that long and start
    // zeroed.
    EXPECT_EQ(static_cast<const BYTE*>(m.Bits())[h->biSizeImage - 1], 0);
  }
}

// With no bitmap, Fill, Draw and Release each report false; Release succeeds once and then fails
// again, and GetDC is null afterwards.
TEST(Memory_DC, OperationsWithoutABitmapDoNothing) {
  Memory_DC m;
  RECT r{0, 0, 10, 10};
  EXPECT_FALSE(m.Fill(1));
  EXPECT_FALSE(m.Draw(nullptr, r, SRCCOPY));
  EXPECT_FALSE(m.Release());
  ASSERT_TRUE(m.Create({4, 4}, 24));
  EXPECT_TRUE(m.Release());
  EXPECT_FALSE(m.Release());
  EXPECT_EQ(m.GetDC(), nullptr);
}

// Reads through the Memory_DC's own device context, so the pixel comes from its bitmap.
COLORREF PixelAt(const Memory_DC& m, int x, int y) { return ::GetPixel(m.GetDC(), x, y); }

// The 100 x 50 source is 2:1, so in the 90 x 40 space the height limits it to 80 x 40, and (90 -
// 80) / 2 = 5 centres it at x = 15.
TEST(Memory_DC, DrawKeepsProportionsAndCentresInTheRectangle) {
  Memory_DC target, source;
  ASSERT_TRUE(target.Create({120, 70}, 24));
  ASSERT_TRUE(source.Create({100, 50}, 24));
  source.Fill(0xFF);
  // Right and bottom 0 stand for the bitmap's own: W = 100 - 10 = 90, H = 50 - 10 = 40, so the
  // 100 x 50 bitmap is drawn 80 x 40 at (15, 10).
  EXPECT_TRUE(source.Draw(target.GetDC(), RECT{10, 10, 0, 0}, SRCCOPY));
  ::GdiFlush();
  // The first two pixels lie just inside the drawn area 15..95 by 10..50; the next three lie just
  // left of it, just right of it and just below it.
  EXPECT_EQ(PixelAt(target, 16, 11), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(target, 93, 48), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(target, 13, 30), RGB(0, 0, 0));
  EXPECT_EQ(PixelAt(target, 96, 30), RGB(0, 0, 0));
  EXPECT_EQ(PixelAt(target, 50, 52), RGB(0, 0, 0));
}

// A null target makes the blit fail: a 32-bit source goes through AlphaBlend and a 24-bit one
// through StretchDIBits, and stderr must hold exactly one line with the error as eight hex digits.
TEST(Memory_DC, FailedBlitWritesOneLineNamingTheCallAndTheError) {
  for (WORD bits : {24, 32}) {
    Memory_DC m;
    ASSERT_TRUE(m.Create({8, 8}, bits));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(m.Draw(nullptr, RECT{0, 0, 8, 8}, SRCCOPY));  // still true: the failure is only reported
    std::string err = testing::internal::GetCapturedStderr();
    const char* pattern = bits == 32 ? "Memory_DC::Draw AlphaBlend    failed 0x[0-9a-f]{8}\n"
                                     : "Memory_DC::Draw StretchDIBits failed 0x[0-9a-f]{8}\n";
    EXPECT_TRUE(std::regex_match(err, std::regex(pattern))) << err;
  }
}

// 20 x 18 has both sides below 128, so it is rendered at four times the size, 80 x 72. A square
// picture in 80 x 72 takes 72 x 72 at left (80 - 72) / 2 = 4. A 2:1 picture takes 80 x 40 at top
// (72 - 40) / 2 = 16.
TEST(DrawMetafileGeometry, SmallCellsRenderFourTimesLargerAndPicturesKeepTheirShape) {
  EXPECT_EQ(RenderSizeForCell(RECT{0, 0, 20, 18}).cx, 80);
  EXPECT_EQ(RenderSizeForCell(RECT{0, 0, 20, 18}).cy, 72);
  EXPECT_EQ(RenderSizeForCell(RECT{0, 0, 130, 20}).cx, 130);  // only both sides below 128
  EXPECT_EQ(RenderSizeForCell(RECT{5, 5, 25, 135}).cy, 130);
  RECT play = FitPlayRect(80, 72, 512, 512);
  EXPECT_EQ(play.left, 4);
  EXPECT_EQ(play.top, 0);
  EXPECT_EQ(play.right, 76);
  EXPECT_EQ(play.bottom, 72);
  RECT wide = FitPlayRect(80, 72, 512, 256);  // wider than tall: full width, centred vertically
  EXPECT_EQ(wide.left, 0);
  EXPECT_EQ(wide.right, 80);
  EXPECT_EQ(wide.top, 16);
  EXPECT_EQ(wide.bottom, 56);
  RECT unknown = FitPlayRect(80, 72, 0, 300);  // no proportions: the whole bitmap
  EXPECT_EQ(unknown.right, 80);
  EXPECT_EQ(unknown.bottom, 72);
}

// Each test gets a black 40 x 40 24-bit target and a temporary folder for its pictures.
class DrawMetafileCell : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.Create({40, 40}, 24)); }
  // Draws into the cell (10, 10)-(30, 30) and returns its centre pixel.
  COLORREF DrawCentre(const std::wstring& path) {
    EXPECT_TRUE(DrawMetafile(target_.GetDC(), path, RECT{10, 10, 30, 30}));
    ::GdiFlush();
    return ::GetPixel(target_.GetDC(), 20, 20);
  }
  TempTree t_;
  Memory_DC target_;
};

TEST_F(DrawMetafileCell, PlaysThePictureIntoTheCell) {
  COLORREF c = DrawCentre(RecordRedSquare(t_.Path(L"red.emf")));
  EXPECT_GT(GetRValue(c), 200);
  EXPECT_LT(GetGValue(c), 60);
  EXPECT_EQ(::GetPixel(target_.GetDC(), 5, 5), RGB(0, 0, 0)) << "drawn outside the cell";
}

// A missing file, an empty one, one cut after 50 bytes and 300 bytes of noise must each leave only
// the grey background.
TEST_F(DrawMetafileCell, DamagedFilesLeaveTheGreyBackground) {
  std::string good = ReadBytes(RecordRedSquare(t_.Path(L"good.emf")));
  ASSERT_GT(good.size(), 100u);
  ASSERT_TRUE(WriteBytes(t_.Path(L"empty.emf"), ""));
  ASSERT_TRUE(WriteBytes(t_.Path(L"cut.emf"), good.substr(0, 50)));
  ASSERT_TRUE(WriteBytes(t_.Path(L"noise.emf"), std::string(300, '\x7f')));
  for (const wchar_t* name : {L"missing.emf", L"empty.emf", L"cut.emf", L"noise.emf"})
    EXPECT_EQ(DrawCentre(t_.Path(name)), RGB(224, 224, 224)) << testing::PrintToString(std::wstring(name));
}

// An edge of 0 is a real edge: the cell (-20, 10)-(0, 30), seen through an origin that puts
// it at (10, 10)-(30, 30), gets the picture there and nowhere else. An empty cell gets nothing.
TEST_F(DrawMetafileCell, ACellEndingAtZeroIsDrawnWhereItIs) {
  const std::wstring red = RecordRedSquare(t_.Path(L"red.emf"));
  const struct {
    RECT cell;
    POINT origin;
  } cases[] = {{{-20, 10, 0, 30}, {30, 0}}, {{10, -20, 30, 0}, {0, 30}}, {{-20, -20, 0, 0}, {30, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell.left << "," << c.cell.top << "," << c.cell.right << "," << c.cell.bottom);
    Memory_DC target;
    ASSERT_TRUE(target.Create({60, 60}, 24));  // black
    ::SetViewportOrgEx(target.GetDC(), c.origin.x, c.origin.y, nullptr);
    EXPECT_TRUE(DrawMetafile(target.GetDC(), red, c.cell));
    ::SetViewportOrgEx(target.GetDC(), 0, 0, nullptr);
    ::GdiFlush();
    int inside = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool painted = ::GetPixel(target.GetDC(), x, y) != RGB(0, 0, 0);
        (x >= 10 && x < 30 && y >= 10 && y < 30 ? inside : outside) += painted;
      }
    EXPECT_EQ(outside, 0);
    // All 20 x 20 = 400 pixels of the cell are painted.
    EXPECT_EQ(inside, 400);
  }
  Memory_DC target;
  ASSERT_TRUE(target.Create({40, 40}, 24));
  // Zero width, zero height and a right edge left of the left edge: DrawMetafile returns false and
  // the target stays black.
  for (const RECT& empty : {RECT{10, 10, 10, 30}, RECT{10, 10, 30, 10}, RECT{30, 10, 10, 30}}) {
    EXPECT_FALSE(DrawMetafile(target.GetDC(), red, empty));
    ::GdiFlush();
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(::GetPixel(target.GetDC(), x, y), RGB(0, 0, 0)) << x << "," << y;
  }
}

TEST_F(DrawMetafileCell, AbsurdBoundsInTheHeaderDoNotBreakTheDrawing) {
  std::string good = ReadBytes(RecordRedSquare(t_.Path(L"good.emf")));
  // rclBounds sits right after the record type and size in the header.
  const RECTL bounds[] = {{0, 0, 0x7fffffff, 1}, {0, 0, -0x7fffffff, 5}, {100, 100, 50, 20}, {0, 0, 1, 0x7fffffff}};
  for (const RECTL& b : bounds) {
    std::string bytes = good;
    // Overwrites the header's 16-byte bounds rectangle with each absurd RECTL, leaving the rest of
    // the recording untouched.
    std::memcpy(bytes.data() + 8, &b, sizeof b);
    ASSERT_TRUE(WriteBytes(t_.Path(L"odd.emf"), bytes));
    SCOPED_TRACE(testing::Message() << b.left << "," << b.top << "," << b.right << "," << b.bottom);
    Memory_DC fresh;
    ASSERT_TRUE(fresh.Create({40, 40}, 24));  // black
    EXPECT_TRUE(DrawMetafile(fresh.GetDC(), t_.Path(L"odd.emf"), RECT{10, 10, 30, 30}));
    ::GdiFlush();
    // The cell is drawn (the picture squeezed to some shape, or the grey where it is not)
    // and nothing lands outside it.
    const COLORREF centre = ::GetPixel(fresh.GetDC(), 20, 20);
    const bool red = GetRValue(centre) > 200 && GetGValue(centre) < 60 && GetBValue(centre) < 60;
    EXPECT_TRUE(red || centre == RGB(224, 224, 224)) << std::hex << centre;
    int outside = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if ((x < 10 || x >= 30 || y < 10 || y >= 30) && ::GetPixel(fresh.GetDC(), x, y) != RGB(0, 0, 0)) ++outside;
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
