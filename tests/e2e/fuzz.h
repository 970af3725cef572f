// The random choices of the tests that send hostile requests: numbers, chances, picks from a
// list and raw bytes, from a seeded generator so that a failure can be replayed.
#pragma once

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace marvolin::test {

class Fuzz {
 public:
  explicit Fuzz(unsigned seed) : rng_(seed) {}

 protected:
  int number(std::size_t most) {
    return static_cast<int>(std::uniform_int_distribution<std::size_t>(0, most)(rng_));
  }
  bool chance(int percent) { return number(99) < percent; }
  std::string pick(std::initializer_list<std::string> list) {
    return *(list.begin() + number(list.size() - 1));
  }
  std::string pick(const std::vector<std::string>& list) { return list[number(list.size() - 1)]; }
  std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng_());
    return s;
  }
  // `text` with up to four of its bytes replaced by random ones.
  std::string damaged(std::string text) {
    for (int i = number(4); i > 0 && !text.empty(); --i)
      text[number(text.size() - 1)] = static_cast<char>(rng_());
    return text;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace marvolin::test
