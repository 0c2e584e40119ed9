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

struct TransferLimits {
  unsigned connectMs = 4000, sendMs = 4000, receiveMs = 4000;
  // The caller stops waiting after this long whatever the client does; a late result is dropped.
  unsigned deadlineMs = 5000;
  uint64_t maxBytes = 8u * 1024 * 1024;
};

enum class TransferStatus {
  Done,          // the body (any status code) is in the file
  NotSent,       // no connection, no request, or the request was not sent
  Failed,        // the transfer broke off; message says why
  TooLarge,      // the body passed maxBytes
  TimedOut,      // the deadline passed
};

struct TransferResult {
  TransferStatus status = TransferStatus::NotSent;
  std::wstring message;
};

// GET parts.object from parts.server into file (created; removed again unless Done). With
// TimedOut the file belongs to the abandoned transfer, which removes it when it ends.
using HttpTransferFunction = std::function<TransferResult(const UrlParts& parts, const std::wstring& agent,
                                                          const std::wstring& file, const TransferLimits& limits)>;
[[nodiscard]] TransferResult HttpTransfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file,
                                          const TransferLimits& limits);
// Tests put their own transfer (an empty function: the real one) and limits in place; each
// returns what it replaces.
HttpTransferFunction SetHttpTransfer(HttpTransferFunction transfer);
TransferLimits SetTransferLimits(TransferLimits limits);
[[nodiscard]] TransferResult RunHttpTransfer(const UrlParts& parts, const std::wstring& agent, const std::wstring& file);
