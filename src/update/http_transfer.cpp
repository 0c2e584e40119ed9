#include "update/http_transfer.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <memory>

#include "util/stop_signal.h"
#include "util/worker_thread.h"
#include "win/handles.h"

namespace {

using win::InternetHandle;

std::wstring ErrorText(DWORD code) {
  wchar_t buffer[1024]{};
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE module = nullptr;
  if (code >= INTERNET_ERROR_BASE && code <= INTERNET_ERROR_LAST) {
    module = ::GetModuleHandleW(L"wininet.dll");
    if (module) flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
  }
  DWORD length = ::FormatMessageW(flags, module, code, 0, buffer, 1024, nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text.empty() ? L"error " + std::to_wstring(code) : text + L" (" + std::to_wstring(code) + L")";
}

void SetLimit(HINTERNET handle, DWORD option, DWORD ms) {
  ::InternetSetOptionW(handle, option, &ms, sizeof ms);
}

// The transfer itself, on a thread of its own: the body is kept in memory, so a transfer that
// is abandoned writes nothing anywhere.
TransferResult Transfer(const UrlParts& parts, const std::wstring& agent, const TransferLimits& limits,
                        std::string& body) {
  InternetHandle session(::InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return {TransferStatus::NotSent, ErrorText(::GetLastError())};
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    SetLimit(session.get(), option, option == INTERNET_OPTION_CONNECT_TIMEOUT ? limits.connectMs
                                : option == INTERNET_OPTION_SEND_TIMEOUT  ? limits.sendMs
                                                                          : limits.receiveMs);
  InternetHandle connection(::InternetConnectW(session.get(), parts.server.c_str(), static_cast<INTERNET_PORT>(parts.port),
                                               nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1));
  if (!connection) return {TransferStatus::NotSent, ErrorText(::GetLastError())};
  // Certificates are always checked on the secure attempt: no flag relaxes that. The request
  // goes where it was asked to go and nowhere else, carries nothing the client keeps for the
  // user (cookies, logons) and leaves nothing in the user's cache.
  const DWORD flags = (parts.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT) | INTERNET_FLAG_NO_AUTO_REDIRECT |
                      INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI;
  InternetHandle request(::HttpOpenRequestW(connection.get(), L"GET", parts.object.c_str(),
                                            parts.secure ? L"HTTP/1.1" : nullptr, nullptr, nullptr, flags, 1));
  if (!request) return {TransferStatus::NotSent, ErrorText(::GetLastError())};
  // The limits on the request handle are the ones the client honours for each step.
  SetLimit(request.get(), INTERNET_OPTION_CONNECT_TIMEOUT, limits.connectMs);
  SetLimit(request.get(), INTERNET_OPTION_SEND_TIMEOUT, limits.sendMs);
  SetLimit(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receiveMs);
  if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return {TransferStatus::NotSent, ErrorText(::GetLastError())};

  DWORD status = 0, size = sizeof status;
  if (!::HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
    return {TransferStatus::Failed, L"no status " + ErrorText(::GetLastError())};
  if (status >= 300 && status < 400) {
    wchar_t location[2048]{};
    DWORD bytes = sizeof location - sizeof(wchar_t);
    ::HttpQueryInfoW(request.get(), HTTP_QUERY_LOCATION, location, &bytes, nullptr);
    return {TransferStatus::Failed, L"redirect " + std::to_wstring(status) + L" to " + location + L" not followed"};
  }
  // Only a success is the page: an error page (a 404, a 503 carrying the time) would count as
  // a change every day it differs.
  if (status < 200 || status >= 300) return {TransferStatus::Failed, L"status " + std::to_wstring(status)};
  TransferResult result{TransferStatus::Done, {}};
  char block[4096];
  for (;;) {
    DWORD got = 0;
    if (!::InternetReadFile(request.get(), block, sizeof block, &got)) return {TransferStatus::Failed, ErrorText(::GetLastError())};
    if (got == 0) break;
    if (body.size() + got > limits.maxBytes)
      return {TransferStatus::TooLarge, L"body larger than " + std::to_wstring(limits.maxBytes) + L" bytes"};
    body.append(block, got);
  }
  return result;
}

// Through a temporary name beside it and a rename, so the file is there whole or not at all.
bool WriteWhole(const std::wstring& file, const std::string& body) {
  const std::wstring part = file + L".~" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(::GetCurrentThreadId());
  FILE* out = _wfopen(part.c_str(), L"wb");
  if (!out) return false;
  const bool written = std::fwrite(body.data(), 1, body.size(), out) == body.size();
  if (std::fclose(out) != 0 || !written || !::MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    _wremove(part.c_str());
    return false;
  }
  return true;
}

// What the waiting caller and the worker share; whichever leaves last frees it.
struct Exchange {
  TransferResult result;
  std::string body;
};

HttpTransferFunction& InstalledTransfer() {
  static HttpTransferFunction transfer;
  return transfer;
}

TransferLimits& InstalledLimits() {
  static TransferLimits limits;
  return limits;
}

}  // namespace

// No client option alone bounds every case (a secure handshake can wait for as long as the
// server keeps the connection open), so a worker runs the transfer and the caller waits for it
// only until the deadline or the stop of its own thread; a late result is dropped unread.
TransferResult HttpTransfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file,
                            const TransferLimits& limits) {
  auto exchange = std::make_shared<Exchange>();
  // Not waited for once this caller gives up: a late transfer runs on alone with its own
  // share of the exchange, its waits stopped.
  WorkerThread worker;
  const bool started = worker.Start(
      L"transfer",
      [exchange, parts, agent, limits](const StopSignal&) {
        try {
          exchange->result = Transfer(parts, agent, limits, exchange->body);
        } catch (const std::exception&) {
          exchange->result = {TransferStatus::Failed, L"out of memory"};
        }
      },
      std::chrono::milliseconds(0));
  if (!started) return {TransferStatus::NotSent, L"no thread for the transfer"};
  switch (WaitWatchingStop(worker.Ended(), limits.deadlineMs)) {
    case WaitResult::Stopped:
      return {TransferStatus::Stopped, L"stopped"};
    case WaitResult::TimedOut:
      return {TransferStatus::TimedOut, L"no answer within " + std::to_wstring(limits.deadlineMs / 1000) + L" s"};
    case WaitResult::Signalled:
      break;
  }
  // The worker has finished with the exchange: it is this thread's alone now.
  if (exchange->result.status == TransferStatus::Done && !WriteWhole(file, exchange->body))
    return {TransferStatus::Failed, L"cannot write " + file};
  return exchange->result;
}

HttpTransferFunction SetHttpTransfer(HttpTransferFunction transfer) {
  HttpTransferFunction old = std::move(InstalledTransfer());
  InstalledTransfer() = std::move(transfer);
  return old;
}

TransferLimits SetTransferLimits(TransferLimits limits) {
  TransferLimits old = InstalledLimits();
  InstalledLimits() = limits;
  return old;
}

TransferResult RunHttpTransfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file) {
  const HttpTransferFunction& installed = InstalledTransfer();
  return installed ? installed(parts, agent, file, InstalledLimits()) : HttpTransfer(parts, agent, file, InstalledLimits());
}
