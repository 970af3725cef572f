#include "model/job_list_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvolin {
namespace {

struct Split {
  bool whole = false;  // taken apart to the end
  std::vector<std::string> jobs;
  std::string rest;
};

// Feeds `doc` in pieces of `size` bytes.
Split split(const std::string& doc, std::size_t size) {
  Split out;
  JobListSplitter splitter([&](std::string_view job) {
    out.jobs.emplace_back(job);
    return true;
  });
  bool fed = true;
  for (std::size_t at = 0; fed && at < doc.size(); at += size)
    fed = splitter.feed(std::string_view(doc).substr(at, size));
  out.whole = fed && splitter.finish();
  out.rest = splitter.rest();
  return out;
}

struct SplitCase {
  std::string doc;
  std::vector<std::string> jobs;
  std::string rest;
};

TEST(JobListSplitter, CutsTheQueueIntoItsJobsAndKeepsTheRest) {
  for (const SplitCase& c : std::vector<SplitCase>{
           {R"({"Jobs":[{"ID":"a"},{"ID":"b","Parts":[{"Start":0},{"Start":5}]}],"Limit":3})",
            {R"({"ID":"a"})", R"({"ID":"b","Parts":[{"Start":0},{"Start":5}]})"},
            R"({"Jobs":[],"Limit":3})"},
           {R"({"Limit":3,"Jobs":[]})", {}, R"({"Limit":3,"Jobs":[]})"},
           {"{ \"jobs\" :\n [ {\"ID\":\"a\"} ,\n{\"ID\":\"b\"} ] }",
            {R"({"ID":"a"})", R"({"ID":"b"})"},
            "{ \"jobs\" :\n [] }"},
           // Brackets, quotes and escapes inside strings are text, in a job and around it.
           {R"({"Folder":"Jobs [","Jobs":[{"Name":"a}\"]{[\\"}],"SignIn":"\"}"})",
            {R"({"Name":"a}\"]{[\\"})"},
            R"({"Folder":"Jobs [","Jobs":[],"SignIn":"\"}"})"},
           // Only the top level's "Jobs" is the queue.
           {R"({"Hosts":{"Jobs":[{"x":1}]},"Jobs":null})", {}, R"({"Hosts":{"Jobs":[{"x":1}]},"Jobs":null})"},
       }) {
    for (std::size_t size : {c.doc.size(), std::size_t{1}, std::size_t{3}}) {
      Split got = split(c.doc, size);
      EXPECT_TRUE(got.whole) << c.doc << " in pieces of " << size;
      EXPECT_EQ(got.jobs, c.jobs) << c.doc << " in pieces of " << size;
      EXPECT_EQ(got.rest, c.rest) << c.doc << " in pieces of " << size;
    }
  }
}

TEST(JobListSplitter, GivesUpOnWhatItCannotTakeApartWithCertainty) {
  for (std::string doc :
       {R"([{"Jobs":[]}])", R"({"Jobs":[1]})", R"({"Jobs":[null]})", R"({"Jobs":[{},]})", R"({"Jobs":[,{}]})",
        R"({"Jobs":[{} {}]})", R"({"Jobs":[],"jobs":[]})", R"({"J\u006fbs":[{}]})", R"({"Jobs":[{}]} {})",
        R"({"Jobs":[{"ID":"a")", R"({"Jobs":[{}])", R"({"Name":"open)", ""}) {
    for (std::size_t size : {std::max<std::size_t>(doc.size(), 1), std::size_t{1}})
      EXPECT_FALSE(split(doc, size).whole) << doc << " in pieces of " << size;
  }
}

TEST(JobListSplitter, GivesUpWhenAJobIsRefused) {
  JobListSplitter splitter([](std::string_view job) { return job != R"({"ID":"bad"})"; });
  EXPECT_TRUE(splitter.feed(R"({"Jobs":[{"ID":"good"},)"));
  EXPECT_FALSE(splitter.feed(R"({"ID":"bad"}]})"));
  EXPECT_FALSE(splitter.finish());
}

}  // namespace
}  // namespace marvolin
