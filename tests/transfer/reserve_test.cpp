#include "transfer/reserve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marvolin {
namespace {

constexpr std::int64_t MiB = 1048576;

Part part(std::int64_t start, std::int64_t pos, std::int64_t end, bool busy = false,
          std::int64_t reserved = 0) {
  Part p;
  p.Start = start;
  p.Pos = pos;
  p.End = end;
  p.Busy = busy;
  p.reserved = reserved;
  return p;
}

// Start, Pos, End, Busy and reserved of every Part afterwards.
struct Shape {
  std::int64_t start, pos, end;
  bool busy;
  std::int64_t reserved;
  bool operator==(const Shape&) const = default;
};

struct ReserveCase {
  std::string name;
  std::vector<Part> parts;
  std::int64_t laneRate;
  std::int64_t chunk;
  bool taken;
  RequestRange range;
  std::vector<Shape> after;
  Order order = Order::spread;
};

class ReserveTable : public testing::TestWithParam<ReserveCase> {};

TEST_P(ReserveTable, ChoosesAndSplits) {
  const ReserveCase& c = GetParam();
  Job job;
  job.Parts = c.parts;
  job.mutableRun().laneRate = c.laneRate;
  auto r = reserve(job, c.chunk, c.order);
  ASSERT_EQ(r.has_value(), c.taken);
  if (r) {
    EXPECT_EQ(r->part, c.range.part);
    EXPECT_EQ(r->start, c.range.start);
    EXPECT_EQ(r->end, c.range.end);
  }
  std::vector<Shape> after;
  for (const Part& p : job.Parts) after.push_back({p.Start, p.Pos, p.End, p.Busy, p.reserved});
  EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Reserve, ReserveTable,
    testing::Values(
        ReserveCase{"IdlePartWithMostLeft",
                    {part(0, 10, 100), part(100, 100, 300), part(300, 300, 400)}, 0, 50, true, {1, 100, 150},
                    {{0, 10, 100, false, 0}, {100, 100, 300, true, 150}, {300, 300, 400, false, 0}}},
        ReserveCase{"EarlierPartWinsATie", {part(0, 0, 100), part(100, 100, 200)}, 0, 500, true, {0, 0, 100},
                    {{0, 0, 100, true, 100}, {100, 100, 200, false, 0}}},
        ReserveCase{"CompletePartsAreSkipped", {part(0, 100, 100), part(100, 250, 200)}, 0, 50, false, {},
                    {{0, 100, 100, false, 0}, {100, 250, 200, false, 0}}},
        // No idle Part: the unreserved tail [8, 100) MiB is halved and its upper half taken.
        ReserveCase{"SplitsTheLargestUnreservedTail",
                    {part(0, 0, 100 * MiB, true, 8 * MiB),
                     part(100 * MiB, 100 * MiB, 110 * MiB, true, 110 * MiB)},
                    0,
                    8 * MiB, true, {2, 54 * MiB, 62 * MiB},
                    {{0, 0, 54 * MiB, true, 8 * MiB},
                     {100 * MiB, 100 * MiB, 110 * MiB, true, 110 * MiB},
                     {54 * MiB, 54 * MiB, 100 * MiB, true, 62 * MiB}}},
        // One stream left on a 40 MiB stretch at 1 MiB/s: the free stream takes its upper 20 MiB and
        // the running stream now stops at the middle.
        ReserveCase{"HalvesTheLargestStretchInFlight", {part(0, 0, 40 * MiB, true, 40 * MiB)}, MiB, 8 * MiB,
                    true, {1, 20 * MiB, 28 * MiB},
                    {{0, 0, 20 * MiB, true, 20 * MiB}, {20 * MiB, 20 * MiB, 40 * MiB, true, 28 * MiB}}},
        ReserveCase{"TooLittleInFlight", {part(0, 0, 3 * MiB / 2, true, 3 * MiB / 2)}, MiB, 8 * MiB, false,
                    {},
                    {{0, 0, 3 * MiB / 2, true, 3 * MiB / 2}}},
        // 5 MiB in flight is less than two seconds of a 3 MiB/s stream.
        ReserveCase{"InFlightBelowTwoSecondsOfAStream", {part(0, MiB, 6 * MiB, true, 6 * MiB)}, 3 * MiB,
                    8 * MiB, false, {}, {{0, MiB, 6 * MiB, true, 6 * MiB}}},
        // A tail under 1 MiB is not split; the stretch in flight is halved instead.
        ReserveCase{"SmallTailFallsBackToTheStretchInFlight", {part(0, 0, 17 * MiB / 2, true, 8 * MiB)}, 0,
                    8 * MiB, true, {1, 4 * MiB, 17 * MiB / 2},
                    {{0, 0, 4 * MiB, true, 4 * MiB}, {4 * MiB, 4 * MiB, 17 * MiB / 2, true, 17 * MiB / 2}}},
        // From the front, the free stream takes the stretch right after the one reserved last.
        ReserveCase{"FrontTakesTheStretchAfterTheLastOneReserved",
                    {part(0, 0, 8 * MiB, true, 8 * MiB), part(8 * MiB, 9 * MiB, 100 * MiB, true, 16 * MiB)},
                    0,
                    8 * MiB, true, {2, 16 * MiB, 24 * MiB},
                    {{0, 0, 8 * MiB, true, 8 * MiB},
                     {8 * MiB, 9 * MiB, 16 * MiB, true, 16 * MiB},
                     {16 * MiB, 16 * MiB, 100 * MiB, true, 24 * MiB}},
                    Order::fromFront},
        ReserveCase{"FrontTakesTheIdlePartNearestTheStart",
                    {part(30, 35, 100), part(20, 20, 30, true, 30), part(0, 10, 20)}, 0, 50, true, {2, 10, 20},
                    {{30, 35, 100, false, 0}, {20, 20, 30, true, 30}, {0, 10, 20, true, 20}},
                    Order::fromFront},
        // The end of the file is shared in the same way in both orders.
        ReserveCase{"FrontHalvesTheLargestStretchInFlight", {part(0, 0, 40 * MiB, true, 40 * MiB)}, MiB,
                    8 * MiB, true, {1, 20 * MiB, 28 * MiB},
                    {{0, 0, 20 * MiB, true, 20 * MiB}, {20 * MiB, 20 * MiB, 40 * MiB, true, 28 * MiB}},
                    Order::fromFront}),
    [](const auto& info) { return info.param.name; });

TEST(ChunkSize, Table) {
  struct Case {
    const char* name;
    std::int64_t laneRate;
    bool mayGrow;
    int current;
    std::int64_t remainingAtStart;
    std::int64_t chunk;
    Order order = Order::spread;
  };
  for (const Case& c : {
           Case{"unmeasured", 0, false, 4, 0, 8 * MiB},
           Case{"2 MiB/s streams", 2 * MiB, false, 4, 0, 8 * MiB},
           Case{"fast streams get four seconds", 3 * MiB, false, 4, 0, 12 * MiB},
           Case{"very fast streams are capped", 20 * MiB, false, 4, 0, 64 * MiB},
           Case{"growing: a quarter of each stream's share", 3 * MiB, true, 8, 100 * MiB, 100 * MiB / 32},
           Case{"growing: a large file keeps the base", 0, true, 16, 1024 * MiB, 8 * MiB},
           Case{"growing: never below 1 MiB", 0, true, 4, 10 * MiB, MiB},
           // From the front, the stretches of all streams together stay near 256 MiB.
           Case{"front: sixteen fast streams share the window", 20 * MiB, false, 16, 0, 16 * MiB, Order::fromFront},
           Case{"front: many streams keep the base", 20 * MiB, false, 64, 0, 8 * MiB, Order::fromFront},
           Case{"front: few streams are capped as usual", 20 * MiB, false, 2, 0, 64 * MiB, Order::fromFront},
           Case{"front: slow streams get the base", MiB, false, 16, 0, 8 * MiB, Order::fromFront},
           Case{"front: growing as usual", 0, true, 16, 1024 * MiB, 8 * MiB, Order::fromFront},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chunkSize(c.laneRate, c.mayGrow, c.current, c.remainingAtStart, c.order), c.chunk);
  }
}

}  // namespace
}  // namespace marvolin
