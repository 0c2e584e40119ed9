// The daily look at the maker's download page: fetched once a day while the dialog opens,
// compared with the day before, and opened in the browser after enough days with changes.
#pragma once

#include <string>

// The whole daily check; true when it ran today and found the page changed.
bool UpdateCheck();
// "//" + server + "/" + path, from the store "Tool" (group "IR_update").
[[nodiscard]] std::wstring UpdatePageAddress();
[[nodiscard]] int UpdateCount();
bool SetUpdateCount(int count);
// Fetches the page and tells whether it changed since the previous fetch. A fetch that
// brought nothing is no change.
bool PageChanged(const std::wstring& address);
// The quick comparison: equal but for empty lines and "https:" against "http:".
[[nodiscard]] bool SamePage(const std::wstring& a, const std::wstring& b);
// The deep comparison on the normalised pages; true when they are the same.
bool ComparePages(const std::wstring& a, const std::wstring& b);

// The host asked when the store names none: a reserved name that never resolves, so a copy
// that nobody configured asks nobody.
inline constexpr wchar_t kDefaultUpdateServer[] = L"kelpa.example";
