// An immutable string whose equal values share one copy: a queue of many thousands of jobs holds
// its few status words, hosts, folders and error messages once each instead of once per job.
// A copy costs a reference count; the last copy of a value frees it. The empty value holds nothing.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace marvolin {

class SharedString {
 public:
  SharedString() = default;
  // Implicit both ways, so that a record's field reads and assigns like the std::string it was.
  SharedString(std::string_view text);
  SharedString(const std::string& text) : SharedString(std::string_view(text)) {}
  SharedString(const char* text) : SharedString(std::string_view(text)) {}
  SharedString(const SharedString& other);
  SharedString(SharedString&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  SharedString& operator=(const SharedString& other);
  SharedString& operator=(SharedString&& other) noexcept;
  ~SharedString() { release(); }

  const std::string& str() const;
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  std::size_t size() const { return str().size(); }
  bool empty() const { return entry_ == nullptr; }
  void clear() {
    release();
    entry_ = nullptr;
  }

  // Equal values are one entry, so two shared strings compare by identity.
  friend bool operator==(const SharedString& a, const SharedString& b) { return a.entry_ == b.entry_; }
  friend bool operator==(const SharedString& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, const char* b) { return a.str() == b; }

  friend std::ostream& operator<<(std::ostream& out, const SharedString& s) { return out << s.str(); }

  // How many distinct values are held now, across the process.
  static std::size_t distinct();

  struct Entry;

 private:
  void release();

  Entry* entry_ = nullptr;
};

}  // namespace marvolin
