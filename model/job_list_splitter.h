// Cutting the queue out of state.json as the file is read, so that a large queue is decoded one
// job at a time instead of as one document tree. The splitter takes the text piece by piece,
// hands over each element of the top-level "Jobs" list (an object, with whatever lies inside it)
// and keeps the rest of the document with an empty list in the queue's place: the settings, which
// are small and decoded as a whole.
//
// It only finds where things begin and end; the decoder still judges every piece. A document it
// cannot take apart with certainty (not an object, "Jobs" twice or written with escapes, an element
// that is not an object, a misplaced comma, text cut short) makes it give up, and the caller then
// decodes the whole document, which also gives the decoder's own error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace marvolin {

class JobListSplitter {
 public:
  // `element` gets each job's text in order; returning false gives up.
  explicit JobListSplitter(std::function<bool(std::string_view)> element) : element_(std::move(element)) {}

  // The next piece of the document; false once the splitter has given up.
  bool feed(std::string_view piece);
  // True when the whole document was taken apart; rest() is then complete.
  bool finish() const;
  const std::string& rest() const { return rest_; }

 private:
  bool step(char c);
  bool stepInJobs(char c);
  // Reads on from `from` inside an element, whose text in `piece` begins at `start`, until it ends
  // or the piece does; where it stopped.
  std::size_t scanElement(std::string_view piece, std::size_t from, std::size_t start);
  void stepString(char c);

  std::function<bool(std::string_view)> element_;
  std::string rest_;     // the document without the queue's elements
  std::string current_;  // the element being read
  std::string key_;      // the top-level key being read
  int depth_ = 0;        // open objects and lists
  bool started_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool inString_ = false;
  bool escaped_ = false;
  bool expectKey_ = false;  // the next string at the top level is a key
  bool readingKey_ = false;
  bool keyEscaped_ = false;
  bool valueOfJobs_ = false;  // after "Jobs": and before its value begins
  bool seenJobs_ = false;
  bool inJobs_ = false;     // inside the top-level "Jobs" list
  bool needComma_ = false;  // in the list: an element ended and no comma came yet
  bool trailingComma_ = false;
};

}  // namespace marvolin
