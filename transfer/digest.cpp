#include "transfer/digest.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/crypto.h"

namespace marvolin {

namespace {

constexpr std::size_t kPiece = 262144;

// Reading and hashing overlap: a reader thread fills the next pieces while the caller hashes one.
class PieceReader {
 public:
  explicit PieceReader(InputFile& file) : file_(file) {
    for (auto& s : slots_) s.data.resize(kPiece);
    thread_ = std::thread([this] { run(); });
  }
  ~PieceReader() {
    {
      std::lock_guard lk(mu_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // The next piece: its bytes (none at the end of the file) or the read's error.
  Result<std::string_view> next() {
    std::unique_lock lk(mu_);
    if (taken_ >= 0) {
      slots_[static_cast<std::size_t>(taken_)].full = false;
      cv_.notify_all();
    }
    Slot& s = slots_[head_];
    cv_.wait(lk, [&] { return s.full; });
    taken_ = static_cast<int>(head_);
    head_ = (head_ + 1) % slots_.size();
    if (!s.read) return fail(s.read.error());
    return std::string_view(s.data.data(), *s.read);
  }

 private:
  struct Slot {
    std::vector<char> data;
    Result<std::size_t> read = 0;
    bool full = false;
  };

  void run() {
    for (std::size_t i = 0;; i = (i + 1) % slots_.size()) {
      Slot& s = slots_[i];
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return quit_ || !s.full; });
        if (quit_) return;
      }
      auto got = file_.read(s.data.data(), s.data.size());
      std::lock_guard lk(mu_);
      s.read = got;
      s.full = true;
      cv_.notify_all();
      if (!got || *got == 0) return;  // the last piece
    }
  }

  InputFile& file_;
  std::array<Slot, 3> slots_;
  std::size_t head_ = 0;
  int taken_ = -1;  // the slot the caller is hashing
  bool quit_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  std::thread thread_;
};

}  // namespace

Result<Digest> sha256(const Context& ctx, InputFile& file) {
  Sha256 md;
  if (!md.ready()) return fail("SHA-256 is not available.");
  PieceReader reader(file);
  Digest d;
  for (;;) {
    if (ctx.stopped()) return fail(ctx.reason());
    auto piece = reader.next();
    if (!piece) return fail(piece.error());
    if (piece->empty()) break;
    md.update(*piece);
    d.bytes += static_cast<std::int64_t>(piece->size());
  }
  return finishedDigest(md, d.bytes);
}

Digest finishedDigest(Sha256& md, std::int64_t bytes) {
  auto out = md.finish();
  return {hexLower(std::string_view(reinterpret_cast<const char*>(out.data()), out.size())), bytes};
}

}  // namespace marvolin
