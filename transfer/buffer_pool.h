// The process-wide pool of 128 KiB read buffers shared by every stream, so that a stream
// allocates none: a buffer is leased for one request and goes back to the pool afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace marvolin {

class BufferPool {
 public:
  static constexpr std::size_t kBufferSize = 131072;

  // A buffer on loan; it returns to its pool when the lease ends.
  class Lease {
   public:
    Lease(BufferPool* pool, std::unique_ptr<char[]> buf) : pool_(pool), buf_(std::move(buf)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    char* data() { return buf_.get(); }
    static constexpr std::size_t size() { return kBufferSize; }

   private:
    BufferPool* pool_;
    std::unique_ptr<char[]> buf_;
  };

  Lease take();

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// The one pool of the process.
BufferPool& bufferPool();

}  // namespace marvolin
