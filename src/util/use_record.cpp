/*
 * Keeps, for each opened path, a weight that halves every kHalfLifeSeconds, and stores it as UTF-8
 * text: the header line, then one line of weight in thousandths, seconds and path per entry. Load
 * fills the map through ReadAll and ParseLine, leaves out bad or repeated lines and rewrites the
 * file when any were found. Count decays the old weight to now, adds one opening and saves at
 * once, while Score decays to the current time without storing anything. DropLeastUsed holds the
 * map at kMostPaths, and Save writes a temporary file and moves it over the record. Every time
 * comes from seams::WallTime.
 */
#include "util/use_record.h"

#include <windows.h>

#include <cmath>
#include <cwchar>
#include <string>

#include "util/text_encoding.h"
#include "win/handles.h"
#include "win/seams.h"

namespace {

constexpr char kHeader[] = "Kelpa menu use record 1";
// Weights are stored in thousandths, so the file holds integers only.
constexpr double kScale = 1000.0;

bool ReadAll(const std::wstring& path, std::string& bytes, bool& missing) {
  missing = false;
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    // Only a file or folder that does not exist counts as missing; a denied or locked file does
    // not, and Load then overwrites it.
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  LARGE_INTEGER size{};
  // A record of 1,000 paths is well below a megabyte; anything larger is not one.
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > (4 << 20)) return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file succeeds with no bytes; ReadFile is skipped because it has nothing to fill.
  return bytes.empty() || (::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
}

// "<weight in thousandths>\t<seconds>\t<path>"
bool ParseLine(const std::wstring& line, std::wstring& path, double& weight, int64_t& last) {
  const size_t tab1 = line.find(L'\t');
  const size_t tab2 = tab1 == std::wstring::npos ? tab1 : line.find(L'\t', tab1 + 1);
  // All three fields must be present and non-empty: the weight before the first tab, the seconds
  // between the tabs, and at least one character of path after the second tab.
  if (tab2 == std::wstring::npos || tab1 == 0 || tab2 == tab1 + 1 || tab2 + 1 >= line.size()) return false;
  wchar_t* end = nullptr;
  const long long w = std::wcstoll(line.c_str(), &end, 10);
  // The number must end exactly at the tab, so trailing text in the field is rejected, and a
  // weight of 0 or below is rejected. For "1500\t3600\tC:\x" the weight is 1.5 and last is 3600.
  if (end != line.c_str() + tab1 || w <= 0) return false;
  const long long s = std::wcstoll(line.c_str() + tab1 + 1, &end, 10);
  if (end != line.c_str() + tab2 || s < 0) return false;
  path = line.substr(tab2 + 1);
  if (path.find_first_of(L"\t\r\n") != std::wstring::npos) return false;
  weight = static_cast<double>(w) / kScale;
  last = s;
  return true;
}

}  // namespace

UseRecord::UseRecord(std::wstring file) : file_(std::move(file)) {}

double UseRecord::ScoreAt(const Use& use, int64_t now) {
  // A time in the future counts as age 0, so a clock set back never raises a weight above its
  // stored value.
  const double age = static_cast<double>(now > use.last ? now - use.last : 0);
  // For example, a weight of 2 stored 14 days ago gives 2 × 2^-1 = 1.
  return use.weight * std::exp2(-age / static_cast<double>(kHalfLifeSeconds));
}

double UseRecord::Score(const std::wstring& path) const {
  if (uses_.empty()) return 0;
  auto it = uses_.find(path);
  return it == uses_.end() ? 0 : ScoreAt(it->second, seams::WallTime());
}

bool UseRecord::Load() {
  uses_.clear();
  if (file_.empty()) return false;
  std::string bytes;
  bool missing = false;
  if (!ReadAll(file_, bytes, missing)) {
    // A file that exists but cannot be read, or is too large, is replaced by the current empty
    // record.
    if (!missing) (void)Save();  // unreadable or not a record: written anew
    return false;
  }
  const std::wstring text = FromUtf8(bytes);
  // Without its first line the file is not a record at all.
  const bool headed = text.compare(0, sizeof kHeader - 1, FromUtf8(kHeader)) == 0;
  bool damaged = !headed;
  // A file without the header parses no lines at all, so the save below writes an empty record
  // over it.
  size_t at = headed ? text.find(L'\n') : std::wstring::npos;
  while (at != std::wstring::npos && at + 1 < text.size()) {
    const size_t next = text.find(L'\n', at + 1);
    std::wstring line = text.substr(at + 1, next == std::wstring::npos ? std::wstring::npos : next - at - 1);
    at = next;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.empty()) continue;
    std::wstring path;
    Use use;
    // On a repeated path the first line is kept and the file is marked damaged.
    if (!ParseLine(line, path, use.weight, use.last) || uses_.count(path)) {
      damaged = true;
      continue;
    }
    uses_.emplace(std::move(path), use);
  }
  if (damaged) {
    while (uses_.size() > kMostPaths) DropLeastUsed(std::wstring());
    (void)Save();
    return false;
  }
  while (uses_.size() > kMostPaths) DropLeastUsed(std::wstring());
  return true;
}

bool UseRecord::Count(const std::wstring& path) {
  if (path.empty()) return false;
  const int64_t now = seams::WallTime();
  Use& use = uses_[path];
  // last is 0 only for an entry that operator[] has just created, which starts at 1. Otherwise, a
  // weight of 3 from 14 days ago becomes 1.5 + 1 = 2.5.
  use.weight = (use.last ? ScoreAt(use, now) : 0) + 1;
  use.last = now;
  while (uses_.size() > kMostPaths) DropLeastUsed(path);
  return Save();
}

void UseRecord::DropLeastUsed(const std::wstring& keep) {
  const int64_t now = seams::WallTime();
  auto least = uses_.end();
  double lowest = 0;
  for (auto it = uses_.begin(); it != uses_.end(); ++it) {
    if (it->first == keep) continue;
    const double score = ScoreAt(it->second, now);
    // On equal scores the first in map order is dropped; a full scan for each drop.
    if (least == uses_.end() || score < lowest) {
      least = it;
      lowest = score;
    }
  }
  if (least != uses_.end()) uses_.erase(least);
}

bool UseRecord::Save() const {
  if (file_.empty()) return false;
  std::wstring text = FromUtf8(kHeader) + L"\r\n";
  for (const auto& [path, use] : uses_) {
    const long long w = std::llround(use.weight * kScale);
    // Weights that round to 0 are stored as 1, because ParseLine rejects a weight of 0 or below on
    // the next load.
    text += std::to_wstring(w > 0 ? w : 1) + L'\t' + std::to_wstring(use.last) + L'\t' + path + L"\r\n";
  }
  const std::string bytes = ToUtf8(text);
  // Beside the record under a name of this process's own, then put in its place whole.
  const std::wstring fresh = file_ + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  bool written = false;
  {
    win::FileHandle file(::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD done = 0;
    written = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
              done == bytes.size() && ::FlushFileBuffers(file.get());
  }
  if (written && ::MoveFileExW(fresh.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  ::DeleteFileW(fresh.c_str());
  return false;
}
