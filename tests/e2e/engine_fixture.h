// The base of the end-to-end tests: a temporary folder with a home and a download folder, the
// real engine started there, the test origin beside it, and the API calls the tests make.
#pragma once

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/content.h"
#include "tests/support/origin.h"
#include "tests/support/temp_dir.h"

namespace marvolin::test {

// The engine under test; waits are given in whole seconds.
class EngineProcess : public ChildProcess {
 public:
  using ChildProcess::ChildProcess;
  using ChildProcess::wait;
  std::optional<int> wait(int seconds) { return ChildProcess::wait(std::chrono::seconds(seconds)); }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // A failed test shows what the engine wrote to standard error, which says why it stopped
  // answering when it did.
  void TearDown() override;

  // Starts the engine (again) in the same folders; the port stays the same.
  void start();
  const std::string& key() const { return key_; }
  std::string downloads() const { return dir / downloadsName; }
  std::string stateFile() const { return downloads() + "/.vorn/state.json"; }
  // The journal of the changes since state.json was written.
  std::string journalFile() const;
  // The job as a restart would read it (state.json, changed by the journal that follows it) in
  // its JSON form; an empty object when it is not there.
  boost::json::object savedJob(const std::string& id);

  // A keyed POST of the dashboard page.
  TestResponse api(const std::string& path, const std::string& body = "");
  // POST "/api/do" with `command`; the answer.
  TestResponse act(const boost::json::object& command);
  // "add" of `url` with further fields; the new job's ID, or "" with a test failure.
  std::string add(const std::string& url, boost::json::object extra = {});
  // "settings" with every value valid and `changes` over them; the answer.
  TestResponse settings(const boost::json::object& changes);
  boost::json::object state();
  // The job in the state document, or an empty object.
  boost::json::object job(const std::string& id);
  // Polls the state document until `ready` holds (at most a minute); false on time-out.
  bool waitFor(const std::function<bool(const boost::json::object&)>& ready, int seconds = 60);
  bool waitForStatus(const std::string& id, const std::string& status, int seconds = 60);

  std::string readDownload(const std::string& name) const;

  // From here every save fails: a change cannot be written to the journal, and a whole save fails
  // at its last step, the replace of state.json, as when another program holds that file open on
  // Windows. state.json and the journal keep what they held.
  void blockSaves();
  // Lets saves through again: the state.json of before is back, unless a save wrote one in the
  // meantime. With `asOnAFullDisk` no temporary state of the blocked saves is left, as when
  // their writing failed.
  void unblockSaves(bool asOnAFullDisk);

  TempDir dir;
  std::string downloadsName = "downloads";  // the download folder's name in `dir`, set before start
  Origin origin;
  int port = 0;
  // More variables for the engine, set before start; they replace the fixture's own.
  std::map<std::string, std::optional<std::string>> env;
  // A program and its arguments that start the engine, given as its last arguments (for example
  // "prlimit" with a lower descriptor limit); empty starts the engine itself.
  std::vector<std::string> launcher;
  // The engine's program; "" is this build's own marvolin.
  std::string binary;
  std::unique_ptr<EngineProcess> engine;

 private:
  std::string key_;
};

std::string sha256Hex(const std::string& data);
std::string text(const boost::json::value& v);

}  // namespace marvolin::test
