#include "catalogue/text_list.h"

#include <windows.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include "util/environment.h"
#include "util/work_folder.h"
#include "util/file_system.h"
#include "util/text_file.h"
#include "util/strings.h"
#include "win/handles.h"

bool WriteTextList(const std::wstring& folder, const std::vector<std::wstring>& list) {
  std::wstring path = folder + FormatNow(L"%H%M%S") + L".txt";
  return WriteUnicodeText(path, list.empty() ? std::wstring() : JoinLines(list));
}

bool WriteCatalogueRecord(const std::vector<std::wstring>& list) {
  std::wstring folder = GetDailyFolder();
  MakeFolder(folder);  // the fall-back folder is not made by whoever names it
  return WriteTextList(folder, list);
}

struct RecordWriter::Queue {
  Write write;
  win::Handle asked{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::mutex lock;
  std::deque<List> lists;  // under lock
};

namespace {

// Writes the lists asked for until none is left. A record that cannot be written costs
// nothing but that record, as when it was written on the window's thread.
void WriteAsked(RecordWriter::Queue& q) {
  for (;;) {
    RecordWriter::List list;
    {
      std::lock_guard<std::mutex> hold(q.lock);
      if (q.lists.empty()) return;
      list = std::move(q.lists.front());
      q.lists.pop_front();
    }
    if (list) (void)q.write(*list);
    list.reset();  // here, on this thread, whatever it held
  }
}

}  // namespace

RecordWriter::RecordWriter(Write write) : queue_(std::make_shared<Queue>()) { queue_->write = std::move(write); }

RecordWriter::~RecordWriter() { Stop(); }

void RecordWriter::Record(List list) {
  {
    std::lock_guard<std::mutex> hold(queue_->lock);
    queue_->lists.push_back(std::move(list));
  }
  Start();
  if (thread_.Running())
    ::SetEvent(queue_->asked.get());
  else
    WriteAsked(*queue_);
}

void RecordWriter::Release(std::shared_ptr<const void> value) {
  // Held by an entry with no list: the thread skips it and lets it go.
  if (value) Record(List(std::move(value), nullptr));
}

void RecordWriter::Start() {
  if (!thread_.Running() && queue_->asked) {
    // The thread keeps its own share of the queue: one that outlives the close's wait (a
    // disk that does not answer) writes into nothing that was freed.
    std::shared_ptr<Queue> queue = queue_;
    (void)thread_.Start(
        L"list records",
        [queue](const StopSignal& stop) {
          HANDLE waits[] = {stop.Event(), queue->asked.get()};
          for (;;) {
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            WriteAsked(*queue);  // a stop writes what was asked before it, too
            if (woke != WAIT_OBJECT_0 + 1) return;
          }
        },
        std::chrono::milliseconds(1000), WorkerThread::Options{0, THREAD_PRIORITY_BELOW_NORMAL});
  }
}

void RecordWriter::Stop() {
  if (thread_.Running()) (void)thread_.Stop();
}
