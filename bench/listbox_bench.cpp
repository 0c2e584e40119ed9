// Icon list boxes: filling 2,000 entries with a warm picture cache against a plain string
// fill of the same texts, and painting one visible page per item against a plain list box.
#include <windows.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "listbox/drag_list.h"
#include "pictures/metafile_recorder.h"
#include "pictures/metafile_cache.h"
#include "util/palette.h"
#include "util/strings.h"
#include "win/handles.h"
#include "win/window.h"

namespace {

constexpr int kEntries = 2000;
constexpr int kPaints = 40;
constexpr int kBigFolder = 3000;

HWND MakeList(HWND parent, DWORD style) {
  return ::CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | style, 0, 0, 300, 400,
                           parent, nullptr, nullptr, nullptr);
}

}  // namespace

int wmain() {
  // The picture cache of one run, as the program makes it at its start.
  MetafileCache cache;
  // The parent hands the owner-drawn list's requests to its painter, as the dialog does.
  win::ReflectingHost host(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {700, 500}, L"bench");
  HWND parent = host.Hwnd();

  // Files with pictures already in the cache.
  std::wstring folder = bench::WorkFolder(L"fill");
  const wchar_t* kinds[] = {L".txt", L".exe", L".lnk", L".dat"};
  std::vector<std::wstring> paths;
  bool recorded = false;
  for (int i = 0; i < kEntries; ++i) {
    paths.push_back(folder + L"\\entry" + std::to_wstring(i) + kinds[i % 4]);
    if (::GetFileAttributesW(paths.back().c_str()) == INVALID_FILE_ATTRIBUTES) {
      HANDLE h = ::CreateFileW(paths.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    std::wstring emf = cache.MetafilePath(paths.back());
    if (::GetFileAttributesW(emf.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    RecordIconMetafile(paths.back(), emf);
    recorded = true;
  }
  // Pictures written just now: a list does not keep its listing of a cache folder written less
  // than a tenth of a second before, and would list the folders again at every fill for the
  // first few. The fills are measured with the cache as every later run finds it.
  if (recorded) ::Sleep(250);
  std::vector<std::wstring> texts;
  for (const auto& p : paths) texts.push_back(ShortenPath(p, 30));

  ListBoxDragD_EMF icons;
  if (!host.Attach(icons, MakeList(parent, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS))) return 1;
  icons.SubclassWindow();
  icons.AttachPainter();
  HWND plain = MakeList(parent, 0);
  ::MoveWindow(plain, 310, 0, 300, 400, TRUE);

  auto [fill, plainFill] = bench::MedianPair(
      [&] {
        icons.SetODLB_D(paths);
        icons.SetODLB_D_I(NameMode::kTitles);
      },
      [&] {
        // A plain fill done well: no repaint until the last string is in.
        ::SendMessageW(plain, WM_SETREDRAW, FALSE, 0);
        ::SendMessageW(plain, LB_RESETCONTENT, 0, 0);
        for (const auto& t : texts) ::SendMessageW(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
        ::SendMessageW(plain, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(plain, nullptr, TRUE);
      },
      3);
  bench::Print("icon_list_fill_2000_ms", fill);
  bench::Print("plain_list_fill_2000_ms", plainFill);
  bench::Print("icon_vs_plain_fill_ratio", fill / plainFill);

  // Until the pictures the last fill left to the worker are back and kept.
  auto settle = [&icons] {
    MSG msg;
    while (icons.PendingPictureCount() > 0 || icons.PendingRenderCount() > 0) {
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  };
  settle();
  auto visible = [](HWND list) {
    RECT rc{};
    ::GetClientRect(list, &rc);
    auto h = static_cast<int>(::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    return h > 0 ? (rc.bottom + h - 1) / h : 1;
  };
  auto repaint = [](HWND list) {
    for (int i = 0; i < kPaints; ++i) {
      ::InvalidateRect(list, nullptr, TRUE);
      ::UpdateWindow(list);
    }
  };
  auto [paint, plainPaint] = bench::MedianPair([&] { repaint(icons.Hwnd()); }, [&] { repaint(plain); }, 3);
  double perItem = paint * 1000 / kPaints / visible(icons.Hwnd());
  double plainPerItem = plainPaint * 1000 / kPaints / visible(plain);
  bench::Print("icon_list_paint_us_per_item", perItem);
  bench::Print("plain_list_paint_us_per_item", plainPerItem);
  bench::Print("icon_vs_plain_paint_ratio", perItem / plainPerItem);
  bench::Print("picture_memory_bytes", static_cast<double>(icons.Painter().Pictures().BytesHeld()));
  bench::Print("picture_memory_budget_bytes", static_cast<double>(icons.Painter().Pictures().Budget()));

  // The first paint after a fill, with none of the list's pictures in memory yet: what the
  // user sees at once (names, and the pictures kept so far).
  // Until the page on the screen shows every picture: how soon the user sees them all.
  auto pageShown = [&icons] {
    const SIZE cell = icons.Painter().PictureCellSize();
    RECT client{};
    ::GetClientRect(icons.Hwnd(), &client);
    const int last = std::min(icons.GetTopIndex() + static_cast<int>(client.bottom) / icons.GetItemHeight(),
                              icons.GetCount() - 1);
    for (int i = std::max(icons.GetTopIndex(), 0); i <= last; ++i)
      if (!icons.Painter().Pictures().Holds(icons.GetEntryMetafile(i), cell)) return false;
    return true;
  };
  std::vector<double> firsts, plainFirsts, pages, settled;
  for (int round = 0; round < 5; ++round) {
    icons.Painter().Pictures().Clear();
    icons.SetODLB_D(paths);
    icons.SetODLB_D_I(NameMode::kTitles);
    firsts.push_back(bench::TimeMs([&] {
      ::InvalidateRect(icons.Hwnd(), nullptr, TRUE);
      ::UpdateWindow(icons.Hwnd());
    }));
    pages.push_back(firsts.back() + bench::TimeMs([&] {
      MSG msg;
      while (!pageShown()) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageW(&msg);
        }
        if (!pageShown()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
      }
      ::UpdateWindow(icons.Hwnd());
    }));
    // Until every look-up, recording and cell rendered ahead is back: the work left behind.
    settled.push_back(pages.back() + bench::TimeMs(settle));
    plainFirsts.push_back(bench::TimeMs([&] {
      ::InvalidateRect(plain, nullptr, TRUE);
      ::UpdateWindow(plain);
    }));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double firstPaint = median(firsts), plainFirst = median(plainFirsts);
  bench::Print("icon_first_page_pictures_shown_ms", median(pages));
  bench::Print("icon_first_page_pictures_vs_plain_paint_ratio", median(pages) / plainFirst);
  bench::Print("icon_fill_all_pictures_back_ms", median(settled));
  double firstPerItem = firstPaint * 1000 / visible(icons.Hwnd());
  double plainFirstPerItem = plainFirst * 1000 / visible(plain);
  bench::Print("icon_list_first_paint_us_per_item", firstPerItem);
  bench::Print("icon_vs_plain_first_paint_ratio", firstPerItem / plainFirstPerItem);
  {
    // The same page in the dark look, its pictures rendered again on the dark grey first;
    // after the figures above, which are taken as they always were.
    icons.SetPalette(MakePalette(Look::Dark));
    repaint(icons.Hwnd());
    settle();
    auto [dark, plainAgain] = bench::MedianPair([&] { repaint(icons.Hwnd()); }, [&] { repaint(plain); }, 3);
    const double darkPerItem = dark * 1000 / kPaints / visible(icons.Hwnd());
    bench::Print("icon_list_dark_paint_us_per_item", darkPerItem);
    bench::Print("icon_dark_vs_plain_paint_ratio", darkPerItem / (plainAgain * 1000 / kPaints / visible(plain)));
    icons.SetPalette(MakePalette(Look::Light));
    repaint(icons.Hwnd());
    settle();
  }

  // A click on a folder of 3,000 programs whose pictures are not recorded yet: until the
  // list is filled and painted, against a plain fill and paint of the same names.
  std::wstring bigFolder = bench::WorkFolder(L"big");
  std::vector<std::wstring> programs, names;
  for (int i = 0; i < kBigFolder; ++i) {
    programs.push_back(bigFolder + L"\\program" + std::to_wstring(i) + L".exe");
    if (::GetFileAttributesW(programs.back().c_str()) == INVALID_FILE_ATTRIBUTES) {
      HANDLE h = ::CreateFileW(programs.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    names.push_back(ShortenPath(programs.back(), 30));
  }
  auto forget = [&] {
    icons.Reset();
    for (const auto& p : programs) ::DeleteFileW(cache.CachePath(p).c_str());
  };
  std::vector<double> clicks, plainClicks;
  for (int round = 0; round < 3; ++round) {
    forget();
    clicks.push_back(bench::TimeMs([&] {
      icons.SetODLB_D(programs);
      icons.SetODLB_D_I(NameMode::kTitles);
      ::UpdateWindow(icons.Hwnd());
    }));
    plainClicks.push_back(bench::TimeMs([&] {
      ::SendMessageW(plain, WM_SETREDRAW, FALSE, 0);
      ::SendMessageW(plain, LB_RESETCONTENT, 0, 0);
      for (const auto& t : names) ::SendMessageW(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
      ::SendMessageW(plain, WM_SETREDRAW, TRUE, 0);
      ::InvalidateRect(plain, nullptr, TRUE);
      ::UpdateWindow(plain);
    }));
  }
  std::sort(clicks.begin(), clicks.end());
  std::sort(plainClicks.begin(), plainClicks.end());
  bench::Print("big_folder_click_usable_ms", clicks[1]);
  bench::Print("plain_fill_3000_ms", plainClicks[1]);
  bench::Print("big_folder_click_vs_plain_fill_ratio", clicks[1] / plainClicks[1]);
  bench::Print("big_folder_pictures_left_for_later", static_cast<double>(icons.PendingPictureCount()));

  // What the user feels while a new folder's pictures are recorded: how long a message posted
  // to the list's thread from outside (as a key or a wheel turn arrives) waits before the
  // thread takes it, against the time of one recording.
  forget();
  icons.SetODLB_D(programs);
  icons.SetODLB_D_I(NameMode::kTitles);
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  auto counter = [] {
    LARGE_INTEGER t{};
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
  };
  constexpr UINT kAsk = WM_APP + 0x23;
  constexpr int kAsks = 60;
  std::thread asker([&] {
    for (int ask = 0; ask < kAsks; ++ask) {
      ::Sleep(7 + ask % 5);  // keys a little apart, at no fixed phase
      ::PostMessageW(parent, kAsk, 0, static_cast<LPARAM>(counter()));
    }
  });
  std::vector<double> answers;
  MSG msg;
  while (answers.size() < static_cast<size_t>(kAsks) && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kAsk && msg.hwnd == parent) {
      answers.push_back(static_cast<double>(counter() - static_cast<LONGLONG>(msg.lParam)) * 1000.0 /
                        static_cast<double>(frequency.QuadPart));
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  asker.join();
  const double picturesLeft = static_cast<double>(icons.PendingPictureCount());
  const double worstAnswer = answers.empty() ? 0 : *std::max_element(answers.begin(), answers.end());
  forget();
  // One recording of a program of the folder, as the worker makes it.
  std::wstring scratch = bench::WorkFolder(L"one");
  constexpr int kOnes = 20;
  const double ones = bench::TimeMs([&] {
    for (int i = 0; i < kOnes; ++i)
      RecordIconMetafile(programs[static_cast<size_t>(i)], scratch + L"\\one" + std::to_wstring(i) + L".emf");
  });
  const double onePicture = ones / kOnes;
  bench::Print("recording_answer_asks", static_cast<double>(answers.size()));
  bench::Print("recording_pictures_left_after_asks", picturesLeft);
  bench::Print("recording_answer_worst_ms", worstAnswer);
  bench::Print("recording_one_picture_ms", onePicture);
  bench::Print("recording_answer_vs_one_picture_ratio", worstAnswer / onePicture);
  forget();
  icons.Detach();
  return 0;
}
