#include "pictures/picture_service.h"

#include <chrono>
#include <thread>
#include <utility>

#include "pictures/memory_dc.h"

namespace {

// A dialog that closes waits no longer for a recording in hand, such as a picture asked of a
// network share that does not answer.
constexpr std::chrono::milliseconds kCloseBound{1000};

// A recording spends most of its time waiting on the system, so more threads than processors
// pay; past kPictureThreads the lists' answers while recording grow slower than the pictures
// come in faster.
int SharedThreads() { return std::thread::hardware_concurrency() >= 2 ? kPictureThreads : 1; }

}  // namespace

PictureService::PictureService() : cache_(std::make_shared<MetafileCache>()) {}

PictureService::~PictureService() = default;

std::shared_ptr<PictureWorker> PictureService::Worker() {
  std::lock_guard<std::mutex> hold(worker_lock_);
  if (!worker_) {
    // The threads hold the cache: one left recording after the close still finds it.
    worker_ = std::make_shared<PictureWorker>(PictureWorker::Recorder{}, kCloseBound, SharedThreads(), cache_);
  }
  return worker_;
}
