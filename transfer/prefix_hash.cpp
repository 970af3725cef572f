#include "transfer/prefix_hash.h"

#include <algorithm>
#include <chrono>

#include "base/text.h"
#include "platform/crypto.h"
#include "transfer/input_file.h"

namespace marvolin {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPiece = 262144;
// How often a hash that caught up looks again at how far the download got.
constexpr auto kLookAgain = 20ms;

}  // namespace

std::int64_t finishedPrefix(std::vector<Part> parts, bool ranged, std::int64_t done) {
  if (!ranged) return done;
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.Start < b.Start; });
  std::int64_t end = 0;
  for (const Part& p : parts) {
    if (p.Start != end) break;
    end = p.Pos;
    if (p.Pos < p.End) break;
  }
  return end;
}

PrefixHash::PrefixHash(std::function<std::int64_t()> finished, const std::string& path)
    : finished_(std::move(finished)) {
  thread_ = std::thread([this, path] { run(path); });
}

PrefixHash::~PrefixHash() {
  {
    std::lock_guard lk(mu_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void PrefixHash::run(const std::string& path) {
  auto fail = [this] {
    std::lock_guard lk(mu_);
    failed_ = true;
    cv_.notify_all();
  };
  auto file = InputFile::open(path);
  Sha256 md;
  if (!file || !md.ready()) return fail();
  std::vector<char> buf(kPiece);
  std::int64_t hashed = 0;
  for (;;) {
    std::int64_t wanted;
    {
      std::lock_guard lk(mu_);
      wanted = want_;
    }
    // Once the download is over the whole file is finished, whatever the records say.
    for (std::int64_t target = wanted >= 0 ? wanted : finished_(); hashed < target;) {
      {
        std::lock_guard lk(mu_);
        if (quit_) return;
      }
      auto got = file->read(buf.data(), static_cast<std::size_t>(std::min<std::int64_t>(kPiece, target - hashed)));
      if (!got || *got == 0) return fail();
      md.update(std::string_view(buf.data(), *got));
      hashed += static_cast<std::int64_t>(*got);
    }
    std::unique_lock lk(mu_);
    if (quit_) return;
    if (want_ >= 0 && hashed >= want_) {
      if (hashed != want_) {
        failed_ = true;
      } else {
        auto out = md.finish();
        done_ = Digest{hexLower(std::string_view(reinterpret_cast<const char*>(out.data()), out.size())), hashed};
      }
      cv_.notify_all();
      return;
    }
    cv_.wait_for(lk, kLookAgain, [&] { return quit_ || want_ >= 0; });
  }
}

std::optional<Digest> PrefixHash::digestOf(const Context& ctx, std::int64_t size) {
  std::unique_lock lk(mu_);
  want_ = size;
  cv_.notify_all();
  while (!done_ && !failed_) {
    if (ctx.stopped()) return std::nullopt;
    cv_.wait_for(lk, kLookAgain);
  }
  return done_;
}

}  // namespace marvolin
