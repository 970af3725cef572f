#include "transfer/http_date.h"

#include <array>
#include <charconv>
#include <chrono>
#include <ctime>

namespace marvolin {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A cursor over the text; every step either consumes what it expects or fails.
struct Cursor {
  std::string_view s;
  bool literal(std::string_view lit) {
    if (!s.starts_with(lit)) return false;
    s.remove_prefix(lit.size());
    return true;
  }
  bool digits(int count, int& out) {
    if (s.size() < static_cast<std::size_t>(count)) return false;
    out = 0;
    for (int i = 0; i < count; ++i) {
      char c = s[static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    s.remove_prefix(static_cast<std::size_t>(count));
    return true;
  }
  template <std::size_t N>
  bool word(const std::array<std::string_view, N>& words, int* index = nullptr) {
    for (std::size_t i = 0; i < N; ++i)
      if (literal(words[i])) {
        if (index) *index = static_cast<int>(i);
        return true;
      }
    return false;
  }
  // A zone abbreviation: three or more capital letters (taken as UTC, as an unknown zone is).
  bool zone() {
    std::size_t n = 0;
    while (n < s.size() && s[n] >= 'A' && s[n] <= 'Z') ++n;
    if (n < 3) return false;
    s.remove_prefix(n);
    return true;
  }
  bool clock(std::tm& t) {
    return digits(2, t.tm_hour) && literal(":") && digits(2, t.tm_min) && literal(":") && digits(2, t.tm_sec);
  }
};

int daysIn(int month, int year) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 1 && leap ? 29 : days[month];
}

std::optional<WallClock::time_point> toTime(std::tm& t, int year) {
  if (t.tm_mday < 1 || t.tm_mday > daysIn(t.tm_mon, year) || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59)
    return std::nullopt;
  // The calendar of <chrono> counts UTC days on every system (timegm is not in every C library).
  namespace chr = std::chrono;
  chr::sys_days date = chr::year(year) / chr::month(static_cast<unsigned>(t.tm_mon + 1)) /
                       chr::day(static_cast<unsigned>(t.tm_mday));
  return chr::time_point_cast<WallClock::duration>(date + chr::hours(t.tm_hour) + chr::minutes(t.tm_min) +
                                                   chr::seconds(t.tm_sec));
}

std::optional<WallClock::time_point> imfFixdate(Cursor c) {
  std::tm t{};
  int year = 0;
  if (c.word(kDays) && c.literal(", ") && c.digits(2, t.tm_mday) && c.literal(" ") &&
      c.word(kMonths, &t.tm_mon) && c.literal(" ") && c.digits(4, year) && c.literal(" ") && c.clock(t) &&
      c.literal(" GMT") && c.s.empty())
    return toTime(t, year);
  return std::nullopt;
}

std::optional<WallClock::time_point> rfc850(Cursor c) {
  std::tm t{};
  int year = 0;
  if (c.word(kLongDays) && c.literal(", ") && c.digits(2, t.tm_mday) && c.literal("-") &&
      c.word(kMonths, &t.tm_mon) && c.literal("-") && c.digits(2, year) && c.literal(" ") && c.clock(t) &&
      c.literal(" ") && c.zone() && c.s.empty())
    return toTime(t, year < 69 ? 2000 + year : 1900 + year);
  return std::nullopt;
}

std::optional<WallClock::time_point> asctime(Cursor c) {
  std::tm t{};
  int year = 0;
  if (!(c.word(kDays) && c.literal(" ") && c.word(kMonths, &t.tm_mon) && c.literal(" "))) return std::nullopt;
  // The day is two characters: a space and a digit, or two digits.
  if (c.literal(" ")) {
    if (!c.digits(1, t.tm_mday)) return std::nullopt;
  } else if (!c.digits(2, t.tm_mday)) {
    return std::nullopt;
  }
  if (c.literal(" ") && c.clock(t) && c.literal(" ") && c.digits(4, year) && c.s.empty())
    return toTime(t, year);
  return std::nullopt;
}

}  // namespace

std::optional<WallClock::time_point> parseHttpDate(std::string_view text) {
  if (auto t = imfFixdate({text})) return t;
  if (auto t = rfc850({text})) return t;
  return asctime({text});
}

}  // namespace marvolin
