#include "transfer/buffer_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace marvolin {
namespace {

TEST(BufferPool, GivenBackBuffersAreLentAgain) {
  BufferPool pool;
  std::set<char*> first;
  {
    std::vector<BufferPool::Lease> leases;
    for (int i = 0; i < 3; ++i) leases.push_back(pool.take());
    for (auto& l : leases) first.insert(l.data());
  }
  std::vector<BufferPool::Lease> again;
  for (int i = 0; i < 3; ++i) again.push_back(pool.take());
  for (auto& l : again) EXPECT_TRUE(first.count(l.data()));
  EXPECT_EQ(BufferPool::Lease::size(), 131072u);
}

}  // namespace
}  // namespace marvolin
