#include "update/http_transfer.h"

#include <windows.h>
#include <wininet.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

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

// The transfer itself, on whatever thread runs it. The file is written only here.
TransferResult Transfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file,
                        const TransferLimits& limits) {
  InternetHandle session(::InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return {TransferStatus::NotSent, ErrorText(::GetLastError())};
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
    SetLimit(session.get(), option, option == INTERNET_OPTION_CONNECT_TIMEOUT ? limits.connectMs
                                : option == INTERNET_OPTION_SEND_TIMEOUT  ? limits.sendMs
                                                                          : limits.receiveMs);
  InternetHandle connection(::InternetConnectW(session.get(), parts.server.c_str(), static_cast<INTERNET_PORT>(parts.port),
                                               nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 1));
  if (!connection) return {TransferStatus::NotSent, ErrorText(::GetLastError())};
  // Certificates are always checked on the secure attempt: no flag relaxes that.
  const DWORD flags = parts.secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT;
  InternetHandle request(::HttpOpenRequestW(connection.get(), L"GET", parts.object.c_str(),
                                            parts.secure ? L"HTTP/1.1" : nullptr, nullptr, nullptr, flags, 1));
  if (!request) return {TransferStatus::NotSent, ErrorText(::GetLastError())};
  // The limits on the request handle are the ones the client honours for each step.
  SetLimit(request.get(), INTERNET_OPTION_CONNECT_TIMEOUT, limits.connectMs);
  SetLimit(request.get(), INTERNET_OPTION_SEND_TIMEOUT, limits.sendMs);
  SetLimit(request.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receiveMs);
  if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return {TransferStatus::NotSent, ErrorText(::GetLastError())};

  FILE* out = _wfopen(file.c_str(), L"wb");
  if (!out) return {TransferStatus::Failed, L"cannot write " + file};
  TransferResult result{TransferStatus::Done, {}};
  uint64_t total = 0;
  char block[1024];
  for (;;) {
    DWORD got = 0;
    if (!::InternetReadFile(request.get(), block, sizeof block, &got)) {
      result = {TransferStatus::Failed, ErrorText(::GetLastError())};
      break;
    }
    if (got == 0) break;
    total += got;
    if (total > limits.maxBytes) {
      result = {TransferStatus::TooLarge, L"body larger than " + std::to_wstring(limits.maxBytes) + L" bytes"};
      break;
    }
    if (std::fwrite(block, 1, got, out) != got) {
      result = {TransferStatus::Failed, L"cannot write " + file};
      break;
    }
  }
  if (std::fclose(out) != 0 && result.status == TransferStatus::Done) result = {TransferStatus::Failed, L"cannot write " + file};
  if (result.status != TransferStatus::Done) _wremove(file.c_str());
  return result;
}

// What the waiting caller and the worker share; whichever leaves last frees it.
struct Exchange {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  TransferResult result;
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
// only until the deadline.
TransferResult HttpTransfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file,
                            const TransferLimits& limits) {
  auto exchange = std::make_shared<Exchange>();
  try {
    std::thread([exchange, parts, agent, file, limits] {
      TransferResult result = Transfer(parts, agent, file, limits);
      std::lock_guard<std::mutex> hold(exchange->lock);
      if (exchange->abandoned) {
        _wremove(file.c_str());  // nobody waits for this any more
        return;
      }
      exchange->result = std::move(result);
      exchange->done = true;
      exchange->finished.notify_all();
    }).detach();
  } catch (const std::exception&) {
    return {TransferStatus::NotSent, L"no thread for the transfer"};
  }
  std::unique_lock<std::mutex> hold(exchange->lock);
  if (!exchange->finished.wait_for(hold, std::chrono::milliseconds(limits.deadlineMs), [&] { return exchange->done; })) {
    exchange->abandoned = true;
    return {TransferStatus::TimedOut, L"no answer within " + std::to_wstring(limits.deadlineMs / 1000) + L" s"};
  }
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
