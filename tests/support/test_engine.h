// An engine opened in a fresh temporary folder, for the tests of the parts that work on one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/journal_store.h"
#include "engine/store.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace marvolin::test {

// The engine of `dir`; when it cannot be opened the test fails and the pointer is empty.
inline std::unique_ptr<Engine> openTestEngine(const TempDir& dir) {
  auto opened = openEngine(dir.path());
  EXPECT_TRUE(opened) << (opened ? std::string() : opened.error().text());
  return opened ? std::move(*opened) : nullptr;
}

// All that a restart would read of the engine's queue: state.json followed by the journal of the
// changes since, as text to search.
inline std::string savedText(const Engine& e) {
  return readFile(e.workDir() + "/state.json").value_or("") + readFile(journalFile(e.workDir())).value_or("");
}

// A job of that ID and status at the end of the engine's queue (the oldest so far).
inline JobPtr queueJob(Engine& e, std::string id, std::string status) {
  auto job = std::make_shared<Job>();
  job->ID = std::move(id);
  job->Status = std::move(status);
  e.state.Jobs.push_back(job);
  return job;
}

}  // namespace marvolin::test
