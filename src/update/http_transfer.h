// The one place that talks to the network: a GET of one resource into one file, bounded in
// time and size. Everything that decides about names, backups and outcomes lives elsewhere and
// is tested without a network; tests may put their own transfer in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct UrlParts {
  bool secure = false;
  std::wstring server;
  unsigned port = 0;
  std::wstring object;  // from the first "/" after the server, with any query
};

// Generous, since nobody waits for the check: a server that answers within 20 s is fetched.
struct TransferLimits {
  unsigned connectMs = 25000, sendMs = 25000, receiveMs = 25000;
  // The caller stops waiting after this long whatever the client does; a late result is dropped.
  unsigned deadlineMs = 27000;
  uint64_t maxBytes = 8u * 1024 * 1024;
};

enum class TransferStatus {
  Done,          // a success (2xx): its body is in the file
  NotSent,       // no connection, no request, or the request was not sent
  Failed,        // any other answer, or the transfer broke off; message says why
  TooLarge,      // the body passed maxBytes
  TimedOut,      // the deadline passed
  Stopped,       // the waiting thread's stop was raised
};

struct TransferResult {
  TransferStatus status = TransferStatus::NotSent;
  std::wstring message;
};

// GET parts.object from parts.server into file, written whole through a temporary name and a
// rename, and only when Done; a redirect is not followed (Failed). The wait ends at the
// deadline and at the stop of the caller's thread (util/stop_signal.h).
using HttpTransferFunction = std::function<TransferResult(const UrlParts& parts, const std::wstring& agent,
                                                          const std::wstring& file, const TransferLimits& limits)>;
[[nodiscard]] TransferResult HttpTransfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file,
                                          const TransferLimits& limits);
// Tests put their own transfer (an empty function: the real one) and limits in place; each
// returns what it replaces.
HttpTransferFunction SetHttpTransfer(HttpTransferFunction transfer);
TransferLimits SetTransferLimits(TransferLimits limits);
[[nodiscard]] TransferResult RunHttpTransfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file);
