// The queue over HTTP: the limit of running jobs and the daily schedule window.
#include <ctime>

#include "tests/e2e/engine_fixture.h"

namespace marvolin::test {
namespace {

using Json = boost::json::object;

class QueueEndToEnd : public EngineTest {
 protected:
  // Five slow files added oldest first; their IDs in that order.
  std::vector<std::string> addFive() {
    std::vector<std::string> ids;
    for (int i = 1; i <= 5; ++i) {
      std::string path = "/slow" + std::to_string(i) + ".bin";
      origin.serve(path, {.body = content(512 * 1024, i), .throttle = 16 * 1024});
      ids.push_back(add(origin.url(path)));
    }
    return ids;
  }
  std::string status(const Json& s, const std::string& id) {
    for (const auto& j : s.at("jobs").as_array())
      if (j.at("ID") == id.c_str()) return text(j.at("Status"));
    return {};
  }
  // Minute of the day now, in local time as the engine reads it.
  static int minuteNow() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 60 + local.tm_min;
  }
};

TEST_F(QueueEndToEnd, TheThreeOldestRunAndTheNextStartsAsOneEnds) {
  ASSERT_EQ(settings({{"Limit", 3}}).status, 204);
  std::vector<std::string> ids = addFive();
  Json s = state();
  EXPECT_EQ(status(s, ids[0]), "running");
  EXPECT_EQ(status(s, ids[1]), "running");
  EXPECT_EQ(status(s, ids[2]), "running");
  EXPECT_EQ(status(s, ids[3]), "queued");
  EXPECT_EQ(status(s, ids[4]), "queued");

  EXPECT_EQ(act({{"Action", "pause"}, {"ID", ids[1]}}).status, 204);
  ASSERT_TRUE(waitForStatus(ids[1], "paused"));
  s = state();
  EXPECT_EQ(status(s, ids[3]), "running") << "the next oldest took its place";
  EXPECT_EQ(status(s, ids[4]), "queued");
  EXPECT_EQ(act({{"Action", "pause"}, {"ID", "all"}}).status, 204);
  ASSERT_TRUE(waitFor([&](const Json& now) {
    for (const auto& id : ids)
      if (status(now, id) != "paused") return false;
    return true;
  }));
}

TEST_F(QueueEndToEnd, AClosingWindowSendsRunningJobsBackToTheQueue) {
  std::vector<std::string> ids = addFive();
  ASSERT_TRUE(waitForStatus(ids[0], "running"));
  // A window that lies ahead: from now on the engine is outside it.
  int from = (minuteNow() + 120) % 1440, until = (minuteNow() + 180) % 1440;
  ASSERT_EQ(settings({{"Schedule", true}, {"From", from}, {"Until", until}}).status, 204);
  ASSERT_TRUE(waitFor([&](const Json& now) {
    for (const auto& id : ids)
      if (status(now, id) != "queued") return false;
    return now.at("waiting") == true;
  }));
  Json after = state();
  for (const auto& j : after.at("jobs").as_array()) EXPECT_EQ(j.at("Phase"), "") << "not running";
  // The window opens again (here: the schedule is switched off) and the jobs run on.
  ASSERT_EQ(settings({}).status, 204);
  EXPECT_TRUE(waitForStatus(ids[0], "running"));
  EXPECT_EQ(state().at("waiting"), false);
}

}  // namespace
}  // namespace marvolin::test
