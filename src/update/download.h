// Fetching one page into its page file: the previous copy moved aside first, the secure
// attempt first and the plain one when that brought nothing.
#pragma once

#include <string>

#include "update/http_transfer.h"

// Splits "http://server:port/object?query" as the transfer needs it; false when it is not an
// address of that form.
[[nodiscard]] bool ParseUrl(const std::wstring& url, UrlParts& parts);
// GET scheme + address into path. True only when a body arrived in full (whatever its status
// code); every failure is one line on the standard error stream and leaves no file at path.
bool HttpGet(const std::wstring& scheme, const std::wstring& address, const std::wstring& path);
// Fetches the address into its page file and returns that file. fetched tells whether a page
// arrived; when none did, the previous copy is back in place, untouched. previous tells where
// the previous copy went when one arrived (empty: there was none).
std::wstring FetchPage(const std::wstring& address, bool* fetched = nullptr, std::wstring* previous = nullptr);
