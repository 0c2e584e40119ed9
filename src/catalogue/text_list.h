// The text records of the built lists, in the day's work folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/text_file.h"
#include "util/worker_thread.h"

// Writes the list as a UTF-16 text file named after the present time in the day's folder.
bool WriteTextList(const std::wstring& folder, const std::vector<std::wstring>& list);
// The record of a built list in the day's folder of the work folder.
bool WriteCatalogueRecord(const std::vector<std::wstring>& list);

// The records of the lists the window shows, written behind it: on a thread of their own, in
// the order they were asked for, so that recording thousands of entries costs the window
// nothing. The lists are shared with whoever holds them (a model's own lists), not copied.
class RecordWriter {
 public:
  using List = std::shared_ptr<const std::vector<std::wstring>>;
  using Write = std::function<bool(const std::vector<std::wstring>&)>;

  explicit RecordWriter(Write write = WriteCatalogueRecord);
  // Writes what was asked, as Stop does.
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Starts the thread ahead of the first list, at a moment when nobody waits for the window.
  void Start();
  // Asks for the list's record; the thread starts with the first list unless it was started
  // (where no thread can be had, the list is written at once).
  void Record(List list);
  // Lets go of value on the thread, after the lists asked for before it: freeing a model of
  // thousands of programs takes milliseconds the window need not spend.
  void Release(std::shared_ptr<const void> value);
  // Writes every list asked for and ends the thread, waiting for it up to about a second.
  void Stop();

  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
  WorkerThread thread_;
};
