// Which entries the user opens, and how recently and how often: the tie-breaker when typing
// finds several. A small file of the user's own, read once and written whole at each opening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class UseRecord {
 public:
  // At most this many paths are kept; the least used goes first.
  static constexpr size_t kMostPaths = 1000;
  // A use counts half after this long, so that what is opened now outweighs what was opened
  // often long ago.
  static constexpr int64_t kHalfLifeSeconds = 14 * 24 * 3600;

  // file: where the record lives; empty keeps it in memory only.
  explicit UseRecord(std::wstring file = {});

  // Reads the file. A missing one is an empty record; lines that cannot be read are left out
  // and the file is written again without them. False when it was missing or damaged.
  bool Load();
  // One opening of path now; the whole record is then written to its file (through a
  // temporary name, so that a cut-short write leaves the previous record). False when it
  // could not be written, which costs nothing but the record's future.
  bool Count(const std::wstring& path);
  // How much the path was used, recency and frequency together: each opening counts 1,
  // halved every kHalfLifeSeconds since; 0 for a path never opened.
  [[nodiscard]] double Score(const std::wstring& path) const;
  [[nodiscard]] bool Empty() const { return uses_.empty(); }
  [[nodiscard]] size_t Size() const { return uses_.size(); }
  [[nodiscard]] const std::wstring& File() const { return file_; }
  // Writes the record whole to its file.
  bool Save() const;

 private:
  struct Use {
    double weight = 0;  // the score at `last`
    int64_t last = 0;   // seconds since 1970
  };
  [[nodiscard]] static double ScoreAt(const Use& use, int64_t now);
  void DropLeastUsed(const std::wstring& keep);

  std::wstring file_;
  std::unordered_map<std::wstring, Use> uses_;
};
