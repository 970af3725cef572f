#include "base/shared_string.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace marvolin {

struct SharedString::Entry {
  std::string text;
  std::atomic<std::size_t> refs{1};
};

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  std::size_t operator()(const SharedString::Entry* e) const { return (*this)(std::string_view(e->text)); }
};

struct TextEqual {
  using is_transparent = void;
  static std::string_view view(std::string_view s) { return s; }
  static std::string_view view(const SharedString::Entry* e) { return e->text; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a) == view(b);
  }
};

// Every value held, looked up by its text. A reference is dropped under the lock, so that a
// lookup never hands out an entry whose last holder is freeing it. Never destroyed: shared
// strings in static storage may outlive any other static.
struct Pool {
  std::mutex mu;
  std::unordered_set<SharedString::Entry*, TextHash, TextEqual> entries;
};

Pool& pool() {
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

SharedString::SharedString(std::string_view text) {
  if (text.empty()) return;
  Pool& p = pool();
  std::lock_guard lk(p.mu);
  if (auto it = p.entries.find(text); it != p.entries.end()) {
    entry_ = *it;
    entry_->refs.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  entry_ = new Entry{std::string(text)};
  p.entries.insert(entry_);
}

// A holder keeps the count above zero, so a copy needs no lock.
SharedString::SharedString(const SharedString& other) : entry_(other.entry_) {
  if (entry_) entry_->refs.fetch_add(1, std::memory_order_relaxed);
}

SharedString& SharedString::operator=(const SharedString& other) {
  if (other.entry_) other.entry_->refs.fetch_add(1, std::memory_order_relaxed);
  release();
  entry_ = other.entry_;
  return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
  if (this != &other) {
    release();
    entry_ = other.entry_;
    other.entry_ = nullptr;
  }
  return *this;
}

const std::string& SharedString::str() const {
  static const std::string none;
  return entry_ ? entry_->text : none;
}

void SharedString::release() {
  if (!entry_) return;
  Pool& p = pool();
  std::lock_guard lk(p.mu);
  if (entry_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    p.entries.erase(entry_);
    delete entry_;
  }
}

std::size_t SharedString::distinct() {
  Pool& p = pool();
  std::lock_guard lk(p.mu);
  return p.entries.size();
}

}  // namespace marvolin
