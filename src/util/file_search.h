// Pattern search over a small set of folders, and FindNear built on it: the launcher's way to
// find a program or document that is not where it was named.
#pragma once

#include <string>
#include <vector>

// SearchFF: the search for files and folders by a name pattern; SearchFile below is the one
// the launcher uses.
// A search over folders; derived classes decide which folders SearchFolder visits.
class SearchFF {
 public:
  SearchFF() = default;

  virtual bool Clear();
  virtual int GetCount() const;
  // The results into `target`; files-only drops folders. Unless keep-order is set, repeated
  // paths go and the rest is sorted (stable) by the locale's collation. Returns the count.
  virtual int GetResults(std::vector<std::wstring>& target, bool filesOnly, bool keepOrder) const;
  // That result, or an empty text for an index out of range.
  virtual std::wstring GetAt(int index) const;
  virtual std::wstring GetFolder() const;
  virtual bool Search(const std::wstring& text, int depth);
  virtual bool SearchFolder(const std::wstring& text) = 0;

  virtual ~SearchFF() = default;

 protected:
  std::vector<std::wstring> results_;  // full paths, in the order found
  std::wstring search_text_;           // folder and name pattern of the last search
  int depth_ = 0;                      // of the last search; -1 after SearchFolder
  std::wstring folder_;
  std::wstring pattern_;
};

class SearchFile : public SearchFF {
 public:
  bool Clear() override;
  // With a new depth the text's folder, its parent and its sub-folders join the folder set
  // (and depth - 1 further levels below all of them); then every folder of the set is
  // searched for the text's name pattern. True when something was found.
  bool Search(const std::wstring& text, int depth) override;
  // Only the text's own folder.
  bool SearchFolder(const std::wstring& text) override;
  // Adds the sub-folders of the set's folders from `start` on, and level by level
  // `levels` more below those.
  virtual bool AddSubFolders(int levels, size_t start);

 protected:
  std::vector<std::wstring> folders_;  // the folders a search visits
};

// The first file of that name in the named folder, its parent or its sub-folders, else in its
// siblings and two levels below them; the argument unchanged when there is none. A bare
// name is looked for from the current folder. Results are full paths.
[[nodiscard]] std::wstring FindNear(const std::wstring& path);
