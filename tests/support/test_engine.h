// An engine opened in a fresh temporary folder, for the tests of the parts that work on one.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/store.h"
#include "tests/support/temp_dir.h"

namespace marvolin::test {

// The engine of `dir`; when it cannot be opened the test fails and the pointer is empty.
inline std::unique_ptr<Engine> openTestEngine(const TempDir& dir) {
  auto opened = openEngine(dir.path());
  EXPECT_TRUE(opened) << (opened ? std::string() : opened.error().text());
  return opened ? std::move(*opened) : nullptr;
}

}  // namespace marvolin::test
