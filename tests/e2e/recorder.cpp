// A program the end-to-end tests start through Kelpa menu: it records that it ran.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR cmdLine, int) {
  wchar_t temp[MAX_PATH]{};
  ::GetTempPathW(MAX_PATH, temp);
  std::wstring marker = std::wstring(temp) + L"kelpa-e2e-recorder.txt";
  // Appended, so that a test sees every run, a second one included.
  HANDLE h = ::CreateFileW(marker.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION && attempt < 100; ++attempt) {
    ::Sleep(20);
    h = ::CreateFileW(marker.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return 1;
  std::wstring text = std::wstring(L"ran ") + cmdLine;
  DWORD written = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
  ::CloseHandle(h);
  return 0;
}
