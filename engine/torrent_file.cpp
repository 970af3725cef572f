#include "engine/torrent_file.h"

#include <cstdint>
#include <optional>

#include "model/sentences.h"

namespace marvolin {

namespace {

// Metainfo nests a few levels deep (files, paths); far more is no torrent, and recursion on
// outside input needs a bound.
constexpr int maxDepth = 32;

// A walk over bencoded values: strings "4:spam", integers "i42e", lists "l...e" and dictionaries
// "d...e" with string keys. Each read returns false at the first byte out of place.
class Bencode {
 public:
  explicit Bencode(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }

  // Skips one value, which must be well formed all through.
  bool skip(int depth = 0) {
    if (depth > maxDepth || atEnd()) return false;
    char c = text_[at_];
    if (c == 'i') return integer();
    if (c == 'l' || c == 'd') {
      ++at_;
      while (!atEnd() && text_[at_] != 'e')
        if ((c == 'd' && !string()) || !skip(depth + 1)) return false;
      return take('e');
    }
    return string().has_value();
  }

  std::optional<std::string_view> string() {
    std::size_t colon = text_.find(':', at_);
    if (colon == std::string_view::npos || colon == at_ || colon - at_ > 10) return std::nullopt;
    std::uint64_t length = 0;
    for (std::size_t i = at_; i < colon; ++i) {
      if (text_[i] < '0' || text_[i] > '9') return std::nullopt;
      length = length * 10 + static_cast<unsigned>(text_[i] - '0');
    }
    if (length > text_.size() - colon - 1) return std::nullopt;
    std::string_view value = text_.substr(colon + 1, length);
    at_ = colon + 1 + length;
    return value;
  }

  bool take(char c) {
    if (atEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool peek(char c) const { return !atEnd() && text_[at_] == c; }

 private:
  bool integer() {
    ++at_;  // 'i'
    if (peek('-')) ++at_;
    std::size_t digits = at_;
    while (!atEnd() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > digits && take('e');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The "name" of the info dictionary the walk stands at; empty when it has none.
std::optional<std::string> infoName(Bencode& b) {
  if (!b.take('d')) return std::nullopt;
  std::string name;
  while (!b.peek('e')) {
    auto key = b.string();
    if (!key) return std::nullopt;
    if (*key == "name" && !b.peek('l') && !b.peek('d') && !b.peek('i')) {
      auto value = b.string();
      if (!value) return std::nullopt;
      name = *value;
    } else if (!b.skip(1)) {
      return std::nullopt;
    }
  }
  if (!b.take('e')) return std::nullopt;
  return name;
}

}  // namespace

Result<std::string> torrentName(std::string_view metainfo) {
  Bencode b(metainfo);
  if (!b.take('d')) return fail(sentence::notATorrent);
  std::optional<std::string> name;
  while (!b.peek('e')) {
    auto key = b.string();
    if (!key) return fail(sentence::notATorrent);
    if (*key == "info" && b.peek('d')) {
      name = infoName(b);
      if (!name) return fail(sentence::notATorrent);
    } else if (!b.skip(1)) {
      return fail(sentence::notATorrent);
    }
  }
  if (!b.take('e') || !b.atEnd() || !name || name->empty()) return fail(sentence::notATorrent);
  return *name;
}

}  // namespace marvolin
