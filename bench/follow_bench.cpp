// What the user feels while the lists follow a burst of changes: the program runs, 3,000 files
// are written into a new folder under the Programs folder, and the program list is asked from
// outside (as a key or a wheel turn arrives) every few milliseconds while the burst is written,
// walked and applied. The worst answer is set against one picture recording, or one frame
// (16.7 ms) where a recording takes less, measured in the same run.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "pictures/metafile_recorder.h"
#include "win/handles.h"

namespace {

constexpr int kBurst = 3000;
constexpr double kFrameMs = 1000.0 / 60.0;

void Touch(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
}

int Count(HWND list) {
  DWORD_PTR count = 0;
  if (!::SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 10000, &count)) return -1;
  return static_cast<int>(count);
}

void RemoveBurst(const std::wstring& folder) {
  for (int i = 0; i < kBurst; ++i) ::DeleteFileW((folder + L"\\burst " + std::to_wstring(i) + L".lnk").c_str());
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

int wmain() {
  const std::wstring programs = bench::ProgramsFolder();
  const std::wstring burst = programs + L"\\Kelpa follow burst";
  const std::wstring probe = programs + L"\\Kelpa follow probe.exe";
  RemoveBurst(burst);
  ::DeleteFileW(probe.c_str());

  std::wstring exe = bench::FullPath(bench::Here() + L"\\..\\Kelpa.exe");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + exe + L"\"";
  if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
  win::Handle process(pi.hProcess), thread(pi.hThread);
  ::WaitForInputIdle(process.get(), 60000);
  HWND dlg = nullptr;
  for (int i = 0; i < 6000 && !dlg; ++i) {
    dlg = bench::WindowOf(pi.dwProcessId, L"Kelpa menu");
    if (!dlg) ::Sleep(5);
  }
  if (!dlg) return 1;
  HWND folderList = ::GetDlgItem(dlg, 1000), programList = ::GetDlgItem(dlg, 1001);

  // The lists follow the disk once the window has shown: a file in the Programs folder shows
  // in the program list (nothing is selected) once they do.
  const int shown = Count(programList);
  Touch(probe);
  for (int i = 0; i < 6000 && Count(programList) <= shown; ++i) ::Sleep(5);
  const int folders = Count(folderList);

  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  auto now = [&] {
    LARGE_INTEGER t{};
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
  };
  // The same asks for as long with nothing changing: what the busy machine costs by itself.
  std::vector<double> quiet;
  for (double began = now(); now() - began < 2000;) {
    const double before = now();
    Count(quiet.size() % 2 ? programList : folderList);
    quiet.push_back(now() - before);
    ::Sleep(3 + quiet.size() % 5);
  }
  std::atomic<bool> written{false};
  std::thread writer([&] {
    ::CreateDirectoryW(burst.c_str(), nullptr);
    for (int i = 0; i < kBurst; ++i) Touch(burst + L"\\burst " + std::to_wstring(i) + L".lnk");
    written = true;
  });
  // Asked until the new folder shows, the burst is written, and a second and a half more: the
  // settling, the walk of the whole burst and the model's arrival all fall in it.
  std::vector<double> answers;
  std::vector<double> askedAt;  // when each ask was made, from the burst's start
  const double burstBegan = now();
  double appliedAt = 0;
  double writtenAt = 0;
  double applyAnswer = -1;  // the first answer with the new folder: it waited for the new model
  int captionChanged = 0;   // asks that found the caption showing progress
  for (int ask = 0; ask < 100000; ++ask) {
    const double before = now();
    const int count = Count(folderList);
    answers.push_back(now() - before);
    askedAt.push_back(before - burstBegan);
    if (count > folders && applyAnswer < 0) {
      applyAnswer = answers.back();
      appliedAt = before - burstBegan;
    }
    wchar_t caption[64]{};
    ::GetWindowTextW(dlg, caption, 64);
    if (std::wstring(caption) != L"Kelpa menu") ++captionChanged;
    if (written && writtenAt == 0) writtenAt = now();
    if (writtenAt > 0 && count > folders && now() - writtenAt > 1500) break;
    ::Sleep(3 + ask % 5);  // at no fixed phase
    const double p = now();
    Count(programList);
    answers.push_back(now() - p);
    askedAt.push_back(p - burstBegan);
  }
  writer.join();
  const bool followed = Count(folderList) > folders;
  ::PostMessageW(dlg, WM_CLOSE, 0, 0);
  ::WaitForSingleObject(process.get(), 30000);
  RemoveBurst(burst);
  ::DeleteFileW(probe.c_str());

  // One recording of a program's picture, as the picture threads make it.
  wchar_t windows[MAX_PATH]{};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring scratch = bench::WorkFolder(L"follow");
  constexpr int kOnes = 20;
  const double ones = bench::TimeMs([&] {
    for (int i = 0; i < kOnes; ++i)
      RecordIconMetafile(std::wstring(windows) + (i % 2 ? L"\\notepad.exe" : L"\\regedit.exe"),
                         scratch + L"\\one" + std::to_wstring(i) + L".emf");
  });
  const double onePicture = ones / kOnes;
  const double worst = answers.empty() ? 0 : *std::max_element(answers.begin(), answers.end());
  const double quietWorst = quiet.empty() ? 0 : *std::max_element(quiet.begin(), quiet.end());
  const auto over = std::count_if(answers.begin(), answers.end(), [](double a) { return a > kFrameMs; });
  std::printf("burst of %d files followed: %s, asks: %zu, over a frame: %d\n", kBurst, followed ? "yes" : "no",
              answers.size(), static_cast<int>(over));
  // Where the slow answers fell: while the burst was written, or around the new model's arrival.
  std::printf("burst written at %.0f ms, new folder shown at %.0f ms; answers over a frame at:", writtenAt - burstBegan,
              appliedAt);
  for (size_t i = 0; i < answers.size(); ++i)
    if (answers[i] > kFrameMs) std::printf(" %.0f (%.1f ms)", askedAt[i], answers[i]);
  std::printf("\n");
  bench::Print("refresh_quiet_answer_worst_ms", quietWorst);
  bench::Print("refresh_one_picture_ms", onePicture);
  bench::Print("refresh_answer_worst_ms", worst);
  // Against the longer of one recording and one frame.
  bench::Print("refresh_answer_vs_one_picture_ratio", worst / std::max(onePicture, kFrameMs));
  // The ask that first saw the new folder waited for part of the new model's application at most.
  bench::Print("refresh_apply_answer_ms", std::max(applyAnswer, 0.0));
  bench::Print("refresh_apply_vs_frame_ratio", std::max(applyAnswer, 0.0) / kFrameMs);
  // Nobody waits for the lists to follow the disk: the caption shows no progress meanwhile.
  bench::Print("refresh_caption_progress_asks", captionChanged);
  return followed ? 0 : 1;
}
