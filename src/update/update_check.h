// The daily look at the maker's download page: fetched once a day while the dialog opens,
// compared with the day before, and opened in the browser after enough days with changes.
#pragma once

#include <cstdint>
#include <string>

// What the part of the check that waits found; it touches no window.
struct UpdateOutcome {
  bool ran = false;       // the page was asked for
  bool changed = false;   // and had changed
  bool openPage = false;  // enough changed days: the browser is to open the page
  std::wstring address;
};
// Everything but the browser, on whatever thread runs it: nothing while no server is named,
// nothing when the page was fetched today or an attempt failed within the hour.
UpdateOutcome RunUpdateCheck();
// Opens "https:" + address in the browser and starts counting anew: the window thread's part.
void OpenUpdatePage(const std::wstring& address);
// The whole daily check on this thread; true when it ran and found the page changed.
bool UpdateCheck();
// True when the store names a server, and names it as a host name (letters, digits, dots and
// hyphens, with a port after a colon); the first refusal in a run is traced.
[[nodiscard]] bool UpdateServerConfigured();
[[nodiscard]] bool ValidServerName(const std::wstring& server);
// Where a failed fetch leaves its few lines: the page file's path ending in "txt", or in
// "diag.txt" when that is the page file itself.
[[nodiscard]] std::wstring DiagnosticPath(const std::wstring& page);
// A failed attempt is not repeated for this long.
inline constexpr int64_t kRetryAfterSeconds = 3600;
// "//" + server + "/" + path, from the store "Tool" (group "IR_update"): from Tool.ini only
// when only the administrators can write it, else from the user's own values under
// Software\Fennic\Tool\IR_update. A server that is not a host name gives the default one.
[[nodiscard]] std::wstring UpdatePageAddress();
// The user's own count, under Software\Fennic\Tool\IR_update.
[[nodiscard]] int UpdateCount();
bool SetUpdateCount(int count);
// Fetches the page and tells whether it changed since the previous fetch. A fetch that
// brought nothing is no change.
bool PageChanged(const std::wstring& address);
// The quick comparison: equal but for empty lines and "https:" against "http:".
[[nodiscard]] bool SamePage(const std::wstring& a, const std::wstring& b);
// The deep comparison on the normalised pages; true when they are the same.
bool ComparePages(const std::wstring& a, const std::wstring& b);

// The host the address names when the store names none (the check then asks nobody).
inline constexpr wchar_t kDefaultUpdateServer[] = L"kelpa.example";
