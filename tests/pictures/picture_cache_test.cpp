#include "pictures/picture_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "gdi_probe.h"
#include "picture_support.h"
#include "pictures/memory_dc.h"
#include "temp_tree.h"
#include "win/handles.h"

namespace {

using testing_support::IsRed;
using testing_support::TempTree;

// A 512 x 512 picture recorded as a file: a square of one colour with a smaller one inside,
// so that halftoned edges show in the comparison.
std::wstring RecordSquare(const std::wstring& path, COLORREF outer, COLORREF inner) {
  HDC recording = ::CreateEnhMetaFileW(nullptr, path.c_str(), nullptr, nullptr);
  RECT square{0, 0, 512, 512}, middle{100, 140, 400, 300};
  win::Brush a(::CreateSolidBrush(outer)), b(::CreateSolidBrush(inner));
  ::FillRect(recording, &square, a.get());
  ::FillRect(recording, &middle, b.get());
  ::DeleteEnhMetaFile(::CloseEnhMetaFile(recording));
  return path;
}

// A canvas whose context keeps its own text settings.
struct Canvas : testing_support::Canvas {
  Canvas(int w, int h) : testing_support::Canvas(w, h, 0x40, testing_support::CanvasText::kAsCreated) {}
};

constexpr COLORREF kGrey = RGB(224, 224, 224);

// Sets a file's last write a given number of seconds after what it is now.
void MoveLastWrite(const std::wstring& path, int seconds) {
  win::FileHandle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(file);
  FILETIME written{};
  ASSERT_TRUE(::GetFileTime(file.get(), nullptr, nullptr, &written));
  ULARGE_INTEGER t{{written.dwLowDateTime, written.dwHighDateTime}};
  t.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(seconds) * 10000000LL);
  written = {t.LowPart, t.HighPart};
  ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &written));
}

TEST(PictureCache, CopiesWhatDrawMetafileDrawsAndRendersOncePerFileState) {
  TempTree tree;
  const std::wstring emf = RecordSquare(tree.Path(L"a.emf"), RGB(255, 0, 0), RGB(0, 0, 255));
  PictureCache cache;
  for (RECT cell : {RECT{2, 1, 22, 19}, RECT{5, 3, 45, 39}, RECT{0, 0, 130, 20}}) {
    SCOPED_TRACE(testing::Message() << cell.right - cell.left << " x " << cell.bottom - cell.top);
    Canvas direct(160, 48), cached(160, 48), again(160, 48);
    DrawMetafile(direct.Dc(), emf, cell);
    const size_t before = cache.RenderCount();
    EXPECT_TRUE(cache.Draw(cached.Dc(), emf, QueryFileStamp(emf), cell));
    EXPECT_TRUE(cached.SameAs(direct)) << "the kept picture differs from a direct replay";
    EXPECT_TRUE(cache.Draw(again.Dc(), emf, QueryFileStamp(emf), cell));
    EXPECT_TRUE(again.SameAs(direct));
    EXPECT_EQ(cache.RenderCount(), before + 1) << "rendered again although the file did not change";
  }
  EXPECT_EQ(cache.SlotCount(), 3u);

  // The file changes: the next paint renders it again and shows the new picture.
  const RECT cell{2, 1, 22, 19};
  RecordSquare(emf, RGB(0, 160, 0), RGB(0, 160, 0));
  MoveLastWrite(emf, 5);
  Canvas changed(160, 48);
  const size_t before = cache.RenderCount();
  cache.Draw(changed.Dc(), emf, QueryFileStamp(emf), cell);
  EXPECT_EQ(cache.RenderCount(), before + 1);
  EXPECT_EQ(changed.At(12, 10), RGB(0, 160, 0));
}

TEST(PictureCache, MemoryStaysWithinTheBudgetAndTheLeastRecentlyUsedGoFirst) {
  TempTree tree;
  std::vector<std::wstring> files;
  for (int i = 0; i < 40; ++i)
    files.push_back(RecordSquare(tree.Path(L"p" + std::to_wstring(i) + L".emf"), RGB(i * 6, 0, 0), RGB(0, i * 6, 0)));
  const RECT cell{0, 0, 20, 18};
  const size_t slotBytes = 20 * 18 * 4;
  PictureCache cache(20 * slotBytes);  // room for 20 pictures of this size
  Canvas canvas(64, 64);
  for (const auto& f : files) {
    cache.Draw(canvas.Dc(), f, QueryFileStamp(f), cell);
    cache.Draw(canvas.Dc(), files[0], QueryFileStamp(files[0]), cell);  // kept in use
    EXPECT_LE(cache.BytesHeld(), cache.Budget());
  }
  EXPECT_GT(cache.BytesHeld(), 0u);
  EXPECT_LE(cache.SlotCount(), 20u);
  // The picture used all along is still there; the first ones of the run are not.
  size_t renders = cache.RenderCount();
  cache.Draw(canvas.Dc(), files[0], QueryFileStamp(files[0]), cell);
  EXPECT_EQ(cache.RenderCount(), renders);
  cache.Draw(canvas.Dc(), files[1], QueryFileStamp(files[1]), cell);
  EXPECT_EQ(cache.RenderCount(), renders + 1);
  // An evicted picture drawn again is still the right one.
  Canvas direct(64, 64), cached(64, 64);
  DrawMetafile(direct.Dc(), files[2], cell);
  cache.Draw(cached.Dc(), files[2], QueryFileStamp(files[2]), cell);
  EXPECT_TRUE(cached.SameAs(direct));

  // Other cell sizes share the same bound; the size used longest ago gives way.
  const RECT bigger{0, 0, 40, 36};
  for (int i = 0; i < 8; ++i) {
    cache.Draw(canvas.Dc(), files[static_cast<size_t>(i)], QueryFileStamp(files[static_cast<size_t>(i)]), bigger);
    EXPECT_LE(cache.BytesHeld(), cache.Budget());
  }
  Canvas big(64, 64), bigDirect(64, 64);
  DrawMetafile(bigDirect.Dc(), files[7], bigger);
  cache.Draw(big.Dc(), files[7], QueryFileStamp(files[7]), bigger);
  EXPECT_TRUE(big.SameAs(bigDirect));

  // A cell larger than the whole budget is drawn directly and nothing is kept for it.
  PictureCache tiny(100);
  Canvas small(64, 64), smallDirect(64, 64);
  EXPECT_TRUE(tiny.Draw(small.Dc(), files[3], QueryFileStamp(files[3]), cell));
  DrawMetafile(smallDirect.Dc(), files[3], cell);
  EXPECT_TRUE(small.SameAs(smallDirect));
  EXPECT_EQ(tiny.BytesHeld(), 0u);
  EXPECT_EQ(tiny.SlotCount(), 0u);
}

// Strips that grow, give rows away and go keep no GDI object once the cache is cleared.
TEST(PictureCache, GrowingEvictingAndDroppingStripsLeakNoGdiObjects) {
  TempTree tree;
  std::vector<std::wstring> files;
  for (int i = 0; i < 40; ++i)
    files.push_back(RecordSquare(tree.Path(L"g" + std::to_wstring(i) + L".emf"), RGB(i * 6, 0, 0), RGB(0, 0, i)));
  Canvas canvas(64, 64);
  // Room for 20 small pictures: the small strip grows twice, then evicts; the bigger cell
  // size drops the small strip and back.
  auto work = [&] {
    PictureCache cache(20 * 20 * 18 * 4);
    for (int round = 0; round < 3; ++round) {
      for (const auto& f : files) cache.Draw(canvas.Dc(), f, QueryFileStamp(f), RECT{0, 0, 20, 18});
      for (size_t i = 0; i < 8; ++i) cache.Draw(canvas.Dc(), files[i], QueryFileStamp(files[i]), RECT{0, 0, 40, 36});
    }
    EXPECT_LE(cache.BytesHeld(), cache.Budget());
    cache.Clear();
    EXPECT_EQ(cache.BytesHeld(), 0u);
  };
  work();  // warm-up: whatever the system keeps once is not a leak
  // Each round makes and frees a few dozen strip bitmaps and contexts: one kept per round
  // would show as 10 or more.
  testing_support::ExpectNoGdiLeak(
      [&] {
        for (int i = 0; i < 10; ++i) work();
      },
      2, 5);
}

// A render that fails into a row another picture used, or a file that cannot be opened just
// now, shows the grey cell, and the next paint tries again instead of keeping it.
TEST(PictureCache, AFailedOrBlockedRenderKeepsNothingAndIsTriedAgain) {
  TempTree tree;
  const std::wstring red = RecordSquare(tree.Path(L"red.emf"), RGB(255, 0, 0), RGB(255, 0, 0));
  const std::wstring blue = RecordSquare(tree.Path(L"blue.emf"), RGB(0, 0, 255), RGB(0, 0, 255));
  const RECT cell{0, 0, 20, 18};
  {
    bool failing = false;
    PictureCache cache(20 * 18 * 4, [&failing](HDC dc, const std::wstring& file, const RECT& place) {
      return failing ? MetafileRender::Failed : RenderMetafile(dc, file, place);
    });
    Canvas canvas(32, 32);
    cache.Draw(canvas.Dc(), red, QueryFileStamp(red), cell);
    ASSERT_EQ(canvas.At(10, 9), RGB(255, 0, 0));
    failing = true;  // blue takes red's row and fails to render into it
    Canvas failed(32, 32);
    cache.Draw(failed.Dc(), blue, QueryFileStamp(blue), cell);
    EXPECT_EQ(failed.At(10, 9), kGrey) << "another file's picture is shown";
    EXPECT_EQ(cache.SlotCount(), 0u);
    failing = false;
    Canvas recovered(32, 32);
    cache.Draw(recovered.Dc(), blue, QueryFileStamp(blue), cell);
    EXPECT_EQ(recovered.At(10, 9), RGB(0, 0, 255));
  }

  // Held open by another program without sharing: grey for now, the picture once it is free.
  PictureCache cache;
  auto unplayable = std::make_shared<UnplayableFiles>();
  cache.SetUnplayable(unplayable);
  const size_t before = cache.RenderCount();
  {
    win::FileHandle held(::CreateFileW(blue.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    Canvas blocked(32, 32);
    cache.Draw(blocked.Dc(), blue, QueryFileStamp(blue), cell);
    EXPECT_EQ(blocked.At(10, 9), kGrey);
  }
  EXPECT_FALSE(unplayable->Contains(blue)) << "a file that could not be opened is not damaged";
  Canvas freed(32, 32);
  cache.Draw(freed.Dc(), blue, QueryFileStamp(blue), cell);
  EXPECT_EQ(cache.RenderCount(), before + 2);
  EXPECT_EQ(freed.At(10, 9), RGB(0, 0, 255));
}

// A recording can leave a file of the same size and time as the one it replaced: the list
// tells the cache, which renders it again.
TEST(PictureCache, AForgottenPictureIsRenderedAgainThoughItsStampIsTheSame) {
  TempTree tree;
  const std::wstring emf = RecordSquare(tree.Path(L"same.emf"), RGB(255, 0, 0), RGB(255, 0, 0));
  const FileStamp stamp = QueryFileStamp(emf);
  PictureCache cache;
  Canvas first(32, 32), second(32, 32);
  cache.Draw(first.Dc(), emf, stamp, RECT{0, 0, 20, 18});
  cache.Draw(first.Dc(), emf, stamp, RECT{0, 0, 40, 36});
  RecordSquare(emf, RGB(0, 160, 0), RGB(0, 160, 0));
  cache.Forget(emf);
  const size_t before = cache.RenderCount();
  cache.Draw(second.Dc(), emf, stamp, RECT{0, 0, 20, 18});
  cache.Draw(second.Dc(), emf, stamp, RECT{0, 0, 40, 36});
  EXPECT_EQ(cache.RenderCount(), before + 2);
  EXPECT_EQ(second.At(10, 9), RGB(0, 160, 0));
}

// Pictures rendered on the worker and kept by the list: what a paint then copies is what the
// cache would have rendered itself, and nothing is copied for a file that changed since.
TEST(PictureCache, ACellRenderedElsewhereShowsWhatTheCacheWouldRenderItself) {
  TempTree tree;
  const std::wstring squares = RecordSquare(tree.Path(L"squares.emf"), RGB(255, 0, 0), RGB(0, 0, 255));
  const std::wstring damaged = tree.Path(L"damaged.emf");
  ASSERT_TRUE(testing_support::WriteBytes(damaged, "not a picture"));
  const struct {
    const wchar_t* name;
    std::wstring file;
    RECT cell;
  } cases[] = {{L"squares, small", squares, {2, 1, 22, 19}},
               {L"squares, large", squares, {5, 3, 45, 39}},
               {L"damaged: the grey cell", damaged, {0, 0, 20, 18}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SIZE size{c.cell.right - c.cell.left, c.cell.bottom - c.cell.top};
    PictureCache direct, kept;
    Canvas drawnHere(64, 48), copied(64, 48);
    ASSERT_TRUE(direct.Draw(drawnHere.Dc(), c.file, QueryFileStamp(c.file), c.cell));
    const RenderedCell rendered = RenderCell(c.file, size);
    ASSERT_EQ(rendered.pixels.size(), static_cast<size_t>(size.cx * size.cy));
    EXPECT_TRUE(rendered.stamp == QueryFileStamp(c.file));
    EXPECT_FALSE(kept.DrawKept(copied.Dc(), c.file, rendered.stamp, c.cell)) << "nothing kept yet";
    ASSERT_TRUE(kept.Store(c.file, rendered));
    EXPECT_TRUE(kept.Holds(c.file, size));
    EXPECT_TRUE(kept.DrawKept(copied.Dc(), c.file, rendered.stamp, c.cell));
    EXPECT_TRUE(copied.SameAs(drawnHere)) << "first difference at " << copied.FirstDifference(drawnHere, {0, 0, 64, 48});
    EXPECT_EQ(kept.RenderCount(), 1u);
  }

  // A file written after its cell was rendered: not copied, the paint renders it anew.
  PictureCache cache;
  const RECT cell{0, 0, 20, 18};
  ASSERT_TRUE(cache.Store(squares, RenderCell(squares, {20, 18})));
  RecordSquare(squares, RGB(0, 160, 0), RGB(0, 160, 0));
  MoveLastWrite(squares, 5);
  Canvas stale(32, 32);
  EXPECT_FALSE(cache.DrawKept(stale.Dc(), squares, QueryFileStamp(squares), cell));
  EXPECT_EQ(stale.At(10, 9), RGB(0x40, 0x40, 0x40)) << "DrawKept drew although it had nothing to copy";
  EXPECT_TRUE(cache.Draw(stale.Dc(), squares, QueryFileStamp(squares), cell));
  EXPECT_EQ(stale.At(10, 9), RGB(0, 160, 0));

  // A file that is not there renders nothing to keep.
  EXPECT_TRUE(RenderCell(tree.Path(L"gone.emf"), {20, 18}).pixels.empty());
  EXPECT_FALSE(cache.Store(tree.Path(L"gone.emf"), RenderCell(tree.Path(L"gone.emf"), {20, 18})));
}

TEST(PictureCache, ANewBackgroundRendersEveryKeptPictureAgainOnIt) {
  TempTree tree;
  // A wide picture: in a 20 x 18 cell it is a band across the middle, the grey above and below.
  const std::wstring band = tree.Path(L"band.emf");
  {
    HDC recording = ::CreateEnhMetaFileW(nullptr, band.c_str(), nullptr, nullptr);
    RECT r{0, 0, 512, 128};
    win::Brush red(::CreateSolidBrush(RGB(255, 0, 0)));
    ::FillRect(recording, &r, red.get());
    ::DeleteEnhMetaFile(::CloseEnhMetaFile(recording));
  }
  const std::wstring damaged = tree.Path(L"damaged.emf");
  ASSERT_TRUE(testing_support::WriteBytes(damaged, "not a picture"));
  const COLORREF dark = RGB(43, 43, 43);
  const RECT cell{0, 0, 20, 18};
  PictureCache cache;
  Canvas light(20, 18);
  ASSERT_TRUE(cache.Draw(light.Dc(), band, QueryFileStamp(band), cell));
  EXPECT_EQ(light.At(10, 0), kGrey);
  EXPECT_TRUE(IsRed(light.At(10, 9)));
  ASSERT_TRUE(cache.Store(damaged, RenderCell(damaged, {20, 18})));

  cache.SetBackground(dark);
  EXPECT_EQ(cache.SlotCount(), 0u) << "pictures on the old grey are kept";
  EXPECT_EQ(cache.BytesHeld(), 0u);
  // A cell rendered elsewhere on the old grey, come back late, is not kept.
  EXPECT_FALSE(cache.Store(band, RenderCell(band, {20, 18})));
  for (const std::wstring* file : {&band, &damaged}) {
    SCOPED_TRACE(testing::PrintToString(*file));
    Canvas drawn(20, 18), copied(20, 18);
    ASSERT_TRUE(cache.Draw(drawn.Dc(), *file, QueryFileStamp(*file), cell));
    EXPECT_EQ(drawn.At(10, 0), dark);
    EXPECT_EQ(drawn.CountOf(kGrey, cell), 0) << "a pixel of the old grey is left";
    // The worker's rendering on the new grey is the same picture.
    PictureCache other;
    other.SetBackground(dark);
    ASSERT_TRUE(other.Store(*file, RenderCell(*file, {20, 18}, dark)));
    EXPECT_TRUE(other.DrawKept(copied.Dc(), *file, QueryFileStamp(*file), cell));
    EXPECT_TRUE(copied.SameAs(drawn));
  }
}

// ---- files that are not played ----

void Append(std::vector<BYTE>& bytes, const void* data, size_t size) {
  const auto* p = static_cast<const BYTE*>(data);
  bytes.insert(bytes.end(), p, p + size);
}

// A metafile's bytes: the header, records of the given kind and size, the end record; the
// header's counts are right unless the caller changes them afterwards.
std::vector<BYTE> MetafileBytes(size_t records, DWORD recordSize = 8, DWORD type = EMR_SAVEDC) {
  ENHMETAHEADER header{};
  header.iType = EMR_HEADER;
  header.nSize = sizeof header;
  header.rclBounds = {0, 0, 511, 511};
  header.rclFrame = {0, 0, 13546, 13546};
  header.dSignature = ENHMETA_SIGNATURE;
  header.nVersion = 0x10000;
  header.nHandles = 1;
  header.szlDevice = {1024, 768};
  header.szlMillimeters = {271, 203};
  std::vector<BYTE> bytes;
  bytes.reserve(sizeof header + records * recordSize + 20);
  Append(bytes, &header, sizeof header);
  std::vector<BYTE> record(recordSize, 0);
  const DWORD head[2] = {type, recordSize};
  std::memcpy(record.data(), head, sizeof head);
  for (size_t i = 0; i < records; ++i) Append(bytes, record.data(), record.size());
  EMREOF eof{};
  eof.emr = {EMR_EOF, sizeof eof};
  eof.offPalEntries = sizeof eof - sizeof(DWORD);
  eof.nSizeLast = sizeof eof;
  Append(bytes, &eof, sizeof eof);
  auto* h = reinterpret_cast<ENHMETAHEADER*>(bytes.data());
  h->nBytes = static_cast<DWORD>(bytes.size());
  h->nRecords = static_cast<DWORD>(records + 2);
  return bytes;
}

ENHMETAHEADER& HeaderOf(std::vector<BYTE>& bytes) { return *reinterpret_cast<ENHMETAHEADER*>(bytes.data()); }

void WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes, ULONGLONG padTo = 0) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  if (padTo > bytes.size()) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(padTo);
    ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file.get()));
  }
}

TEST(UnplayableMetafiles, HugeOrBrokenFilesLeaveTheGreyCellAndAreNotReplayed) {
  TempTree tree;
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    ULONGLONG padTo;
  };
  std::vector<Case> cases;
  {
    auto b = MetafileBytes(3);
    HeaderOf(b).nBytes = 100u << 20;  // says it is as long as the file
    cases.push_back({"100 MB file", b, 100ull << 20});
  }
  cases.push_back({"a million records (8 MB)", MetafileBytes(1000000), 0});
  {
    auto b = MetafileBytes(3);
    HeaderOf(b).nRecords = 1000000;
    cases.push_back({"a million records claimed in a small file", b, 0});
  }
  {
    auto b = MetafileBytes(3);
    HeaderOf(b).nBytes += 64;
    cases.push_back({"length beyond the file", b, 0});
  }
  {
    auto b = MetafileBytes(3);
    reinterpret_cast<EMR*>(b.data() + sizeof(ENHMETAHEADER) + 8)->nSize = 0x7FFFFFF0;
    cases.push_back({"record larger than the file", b, 0});
  }
  {
    auto b = MetafileBytes(3);
    reinterpret_cast<EMR*>(b.data() + sizeof(ENHMETAHEADER))->nSize = 0;
    cases.push_back({"record of size zero", b, 0});
  }
  {
    auto b = MetafileBytes(3);
    reinterpret_cast<EMR*>(b.data() + sizeof(ENHMETAHEADER))->nSize = 6;
    cases.push_back({"record not aligned", b, 0});
  }
  {
    auto b = MetafileBytes(3);
    HeaderOf(b).nDescription = 0x10000000;
    HeaderOf(b).offDescription = 88;
    cases.push_back({"description beyond the file", b, 0});
  }
  {
    auto b = MetafileBytes(3);
    b.resize(b.size() - 20);
    cases.push_back({"end record cut off", b, 0});
  }
  cases.push_back({"empty file", {}, 0});
  cases.push_back({"text", std::vector<BYTE>(300, 'x'), 0});

  const RECT cell{2, 1, 22, 19};
  PictureCache cache;
  auto unplayable = std::make_shared<UnplayableFiles>();
  cache.SetUnplayable(unplayable);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = tree.Path(L"hostile.emf");
    WriteBytes(path, c.bytes, c.padTo);
    // Files of one size written back to back may share a time on a coarse clock: each case
    // gets a last write of its own, so that it is a new file to the cache.
    MoveLastWrite(path, static_cast<int>(&c - cases.data()) * 10 + 10);
    if (!c.bytes.empty()) {
      EXPECT_FALSE(IsPlayableMetafile(c.bytes.data(), c.bytes.size()));
    }
    Canvas direct(32, 24);
    EXPECT_TRUE(DrawMetafile(direct.Dc(), path, cell));
    EXPECT_EQ(direct.At(12, 10), kGrey);
    EXPECT_EQ(direct.At(3, 2), kGrey);

    Canvas painted(32, 24);
    const size_t before = cache.RenderCount();
    cache.Draw(painted.Dc(), path, QueryFileStamp(path), cell);
    cache.Draw(painted.Dc(), path, QueryFileStamp(path), cell);
    EXPECT_EQ(cache.RenderCount(), before + 1) << "an unplayable file is not tried again while it stays as it is";
    EXPECT_EQ(painted.At(12, 10), kGrey);
    // A damaged file is recorded again at the next fill; one that is only too large would come
    // out as large again and is left as it is.
    const bool tooLarge = std::max<ULONGLONG>(c.padTo, c.bytes.size()) > kMaxPlayableMetafileBytes;
    EXPECT_EQ(unplayable->Contains(path), !tooLarge);
    ::DeleteFileW(path.c_str());
  }

  // The well-formed forms of the same files are played.
  for (size_t records : {0u, 3u, 1000u}) {
    auto b = MetafileBytes(records);
    EXPECT_TRUE(IsPlayableMetafile(b.data(), b.size())) << records;
  }
  const std::wstring real = RecordSquare(tree.Path(L"real.emf"), RGB(255, 0, 0), RGB(255, 0, 0));
  Canvas shown(32, 24);
  DrawMetafile(shown.Dc(), real, cell);
  EXPECT_EQ(shown.At(12, 10), RGB(255, 0, 0));
}

}  // namespace
