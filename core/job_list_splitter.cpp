#include "model/job_list_splitter.h"

#include <array>

#include "base/text.h"

namespace marvolin {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters that can change where an element ends: quotes, escapes and brackets.
constexpr auto structural = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\"\\{}[]")) table[c] = true;
  return table;
}();

}  // namespace

bool JobListSplitter::feed(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size() && !failed_) {
    if (inJobs_ && depth_ > 2) {  // an element that began in an earlier piece
      i = scanElement(piece, i, i);
      continue;
    }
    bool begins = inJobs_ && piece[i] == '{';
    if (!step(piece[i++])) failed_ = true;
    if (begins && !failed_) i = scanElement(piece, i, i - 1);
  }
  return !failed_;
}

std::size_t JobListSplitter::scanElement(std::string_view piece, std::size_t from, std::size_t start) {
  std::size_t i = from;
  for (; i < piece.size() && depth_ > 2; ++i) {
    char c = piece[i];
    if (!escaped_ && !structural[static_cast<unsigned char>(c)]) continue;  // most of the text
    if (inString_) {
      stepString(c);
    } else if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      --depth_;
    }
  }
  std::string_view scanned = piece.substr(start, i - start);
  if (depth_ > 2) {  // the element goes on in the next piece
    current_.append(scanned);
    return i;
  }
  needComma_ = true;
  bool taken;
  if (current_.empty()) {
    taken = element_(scanned);  // the whole element lies in this piece
  } else {
    current_.append(scanned);
    taken = element_(current_);
    current_.clear();
  }
  if (!taken) failed_ = true;
  return i;
}

bool JobListSplitter::finish() const { return !failed_ && ended_ && !inString_; }

void JobListSplitter::stepString(char c) {
  if (escaped_)
    escaped_ = false;
  else if (c == '\\')
    escaped_ = true;
  else if (c == '"')
    inString_ = false;
}

bool JobListSplitter::step(char c) {
  if (inJobs_) return stepInJobs(c);
  if (inString_) {
    stepString(c);
    if (readingKey_) {
      if (!inString_) {
        readingKey_ = false;
      } else {
        keyEscaped_ = keyEscaped_ || c == '\\';
        key_ += c;
      }
    }
    rest_ += c;
    return true;
  }
  if (isSpace(c)) {
    rest_ += c;
    return true;
  }
  if (ended_) return false;  // text after the document: the decoder says what it makes of it
  if (!started_) {
    if (c != '{') return false;
    started_ = true;
    expectKey_ = true;
  }
  if (valueOfJobs_) {
    valueOfJobs_ = false;
    if (c == '[' && depth_ == 1) {
      rest_ += "[]";
      inJobs_ = true;
      needComma_ = trailingComma_ = false;
      ++depth_;
      return true;
    }
  }
  switch (c) {
    case '"':
      inString_ = true;
      if (depth_ == 1 && expectKey_) {
        readingKey_ = true;
        keyEscaped_ = false;
        key_.clear();
        expectKey_ = false;
      }
      break;
    case ':':
      if (depth_ == 1 && !key_.empty() && equalFold(key_, "Jobs")) {
        if (seenJobs_ || keyEscaped_) return false;
        seenJobs_ = true;
        valueOfJobs_ = true;
      } else if (depth_ == 1 && keyEscaped_) {
        return false;  // an escaped key might still spell "Jobs"
      }
      key_.clear();
      break;
    case ',':
      if (depth_ == 1) expectKey_ = true;
      break;
    case '{':
    case '[':
      ++depth_;
      break;
    case '}':
    case ']':
      if (depth_ == 0) return false;
      if (--depth_ == 0) ended_ = true;
      break;
    default:
      break;
  }
  rest_ += c;
  return true;
}

bool JobListSplitter::stepInJobs(char c) {
  if (isSpace(c)) return true;
  if (c == ',') {
    if (!needComma_) return false;
    needComma_ = false;
    trailingComma_ = true;
    return true;
  }
  if (c == ']') {
    if (trailingComma_ && !needComma_) return false;
    inJobs_ = false;
    --depth_;
    return true;
  }
  if (c != '{' || needComma_) return false;
  trailingComma_ = false;
  ++depth_;  // scanElement takes the element's text from this character on
  return true;
}

}  // namespace marvolin
