// What the program's pictures share for the whole run: the metafile disk cache with what it
// has learnt, and the picture threads. Made once at the start and handed to those who ask for
// pictures (the start's scan, the lists); a test makes a fresh one.
#pragma once

#include <memory>
#include <mutex>

#include "pictures/metafile_cache.h"
#include "pictures/picture_worker.h"

class PictureService {
 public:
  PictureService();
  // Stops the picture threads within their close bound. A thread still recording then keeps
  // the cache alive itself until it ends.
  ~PictureService();
  PictureService(const PictureService&) = delete;
  PictureService& operator=(const PictureService&) = delete;

  [[nodiscard]] MetafileCache& Cache() { return *cache_; }
  [[nodiscard]] const std::shared_ptr<MetafileCache>& SharedCache() const { return cache_; }
  // The picture threads, started on the first ask (from any thread); the same ones after.
  // Throws std::system_error when no thread could be had; the next ask tries again.
  [[nodiscard]] std::shared_ptr<PictureWorker> Worker();

 private:
  std::shared_ptr<MetafileCache> cache_;
  std::mutex worker_lock_;
  std::shared_ptr<PictureWorker> worker_;
};
