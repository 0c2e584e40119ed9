// A GDI leak check that works where GetGuiResources does not count objects (Wine).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace testing_support {

// Frees brushes in a scrambled order, so that their slots never come back as a run of
// neighbours that could pass for fresh slots.
inline void DeleteScrambled(std::vector<HBRUSH>& brushes) {
  std::shuffle(brushes.begin(), brushes.end(), std::mt19937(12345));
  for (HBRUSH b : brushes) ::DeleteObject(b);
  brushes.clear();
}

// A fixed base plus the number of live GDI objects of the process, or -1 when this system
// does not allocate handles in a way the probe can read.
//
// New objects first reuse free slots of the handle table; once those are used up they take
// fresh slots, one after the other, above every slot seen before. The probe creates brushes
// until it sees a long run of such fresh slots: the first fresh slot less the number of
// brushes that went into free slots is the table's start plus the live objects, whatever
// earlier bursts left free below the top.
inline int GdiSlotProbe() {
  constexpr int kRun = 256, kLimit = 40000;
  std::vector<HBRUSH> burst;
  int result = -1, highest = -1, previous = -1, runLength = 0, runFirstSlot = 0, runFirstIndex = 0;
  for (int i = 0; i < kLimit && result < 0; ++i) {
    HBRUSH brush = ::CreateSolidBrush(RGB(1, i % 256, (i / 256) % 256));
    if (!brush) break;
    burst.push_back(brush);
    const int slot = LOWORD(reinterpret_cast<ULONG_PTR>(brush));
    if (slot > highest && runLength > 0 && slot == previous + 1) {
      ++runLength;
    } else if (slot > highest) {
      runLength = 1;
      runFirstSlot = slot;
      runFirstIndex = i;
    } else {
      runLength = 0;
    }
    if (slot > highest) highest = slot;
    previous = slot;
    if (runLength >= kRun) result = runFirstSlot - runFirstIndex;
  }
  DeleteScrambled(burst);
  return result;
}

// Whether the probe sees a deliberate leak of 300 brushes here; when it does not, it proves nothing.
inline bool GdiSlotProbeSeesLeaks() {
  const int start = GdiSlotProbe();
  std::vector<HBRUSH> leaked;
  for (int i = 0; i < 300; ++i) leaked.push_back(::CreateSolidBrush(RGB(i % 256, 0, 0)));
  const int leakedProbe = GdiSlotProbe();
  DeleteScrambled(leaked);
  const int after = GdiSlotProbe();
  return start >= 0 && std::abs(leakedProbe - start - 300) < 50 && std::abs(after - start) < 50;
}

// How far the probe moved while work() ran (warm work up beforehand: caches are not leaks).
template <typename Work>
int GdiSlotDrift(Work&& work) {
  const int before = GdiSlotProbe();
  work();
  return std::abs(GdiSlotProbe() - before);
}

// Which kinds of objects the counted check covers beside the GDI objects.
enum class AlsoCount { kNothing, kUserObjects };

// Expects work() to leave no objects behind (warm it up beforehand): where the system counts
// them, at most countedSlack more afterwards; elsewhere a probe drift below probedLimit; the
// test is skipped where neither can be read.
template <typename Work>
void ExpectNoGdiLeak(Work&& work, DWORD countedSlack, int probedLimit, AlsoCount also = AlsoCount::kNothing) {
  HANDLE self = ::GetCurrentProcess();
  const DWORD gdi = ::GetGuiResources(self, GR_GDIOBJECTS), user = ::GetGuiResources(self, GR_USEROBJECTS);
  if (gdi != 0) {
    work();
    EXPECT_LE(::GetGuiResources(self, GR_GDIOBJECTS), gdi + countedSlack);
    if (also == AlsoCount::kUserObjects) {
      EXPECT_LE(::GetGuiResources(self, GR_USEROBJECTS), user + countedSlack);
    }
    return;
  }
  // The probe must see a deliberate leak, or it proves nothing here.
  if (!GdiSlotProbeSeesLeaks()) GTEST_SKIP() << "GDI objects cannot be counted on this system";
  EXPECT_LT(GdiSlotDrift(work), probedLimit) << "GDI objects leaked";
}

}  // namespace testing_support
