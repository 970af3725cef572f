/*
 * Runs the real engine as a child process and drives it over HTTP. start() launches it and takes
 * the port and key from its first line; api() sends that key with each request, and the other
 * calls to the engine go through api(). savedJob() leaves the engine aside and rebuilds a job from
 * the files on disk. blockSaves() and unblockSaves() put folders in the place of those files and
 * take them away again.
 */
#include "tests/e2e/engine_fixture.h"

#include <openssl/sha.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "base/json_writer.h"
#include "base/text.h"
#include "engine/journal.h"
#include "engine/state_journal.h"
#include "model/records_json.h"

namespace marvolin::test {

void EngineTest::SetUp() {
  std::filesystem::create_directories(dir / "home");
  // Port 0: the engine takes a free port itself, which it keeps when it starts again. A port
  // found free beforehand may be taken by another program's connection before the engine binds it.
  port = 0;
  start();
}

void EngineTest::TearDown() {
  // The engine may still be running here, so only what it has already written is read.
  if (!HasFailure() || !engine) return;
  std::string said = engine->stderrSoFar();
  if (!said.empty()) std::cerr << "The engine's standard error:\n" << said << "\n";
}

void EngineTest::start() {
  // The old process goes first, since its successor asks for the same port and works in the same
  // folder.
  engine.reset();
  // A home of its own, no desktop (no browser opens) and downloads from loopback admitted.
  ChildOptions options{{"--dir", downloads(), "--port", std::to_string(port)},
                       {{"HOME", dir / "home"},
                        {"MARVOLIN_ALLOW_LOOPBACK", "1"},
                        {"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt}}};
  for (const auto& [name, value] : env) options.env[name] = value;  // a test's own choice wins
  std::string program = binary.empty() ? MARVOLIN_BINARY : binary;
  // The launcher becomes the program to run: its own arguments come first, then the engine's path,
  // then the engine's options. The two inserts at the front therefore run in reverse order.
  if (!launcher.empty()) {
    options.args.insert(options.args.begin(), program);
    options.args.insert(options.args.begin(), launcher.begin() + 1, launcher.end());
    program = launcher.front();
  }
  engine = std::make_unique<EngineProcess>(program, options);
  ASSERT_TRUE(engine->started());
  const std::string line = engine->readLine(), prefix = "http://127.0.0.1:";
  auto keyAt = line.find("/#");
  int shown = 0;
  if (line.starts_with(prefix) && keyAt != std::string::npos)
    std::from_chars(line.data() + prefix.size(), line.data() + keyAt, shown);
  // For port 8080 the prefix takes 17 characters, keyAt is 21 and the line must have 21 + 2 + 48 =
  // 71. A line of another form leaves `shown` at 0 and fails here; after a restart the port must
  // also be the earlier one.
  ASSERT_TRUE(shown > 0 && (port == 0 || shown == port) && line.size() == keyAt + 2 + 48) << line;
  port = shown;
  key_ = line.substr(keyAt + 2);
}

TestResponse EngineTest::api(const std::string& path, const std::string& body) {
  return call(port, {.path = path, .headers = {{"X-Marvolin-Key", key_}}, .body = body});
}

TestResponse EngineTest::act(const boost::json::object& command) {
  return api("/api/do", boost::json::serialize(command));
}

std::string EngineTest::add(const std::string& url, boost::json::object extra) {
  extra["Action"] = "add";
  extra["URL"] = url;
  TestResponse a = act(extra);
  EXPECT_EQ(a.status, 200) << a.body;
  // EXPECT doesn't leave the function, so this return keeps an error's body from being parsed as a
  // job.
  if (a.status != 200) return {};
  return text(boost::json::parse(a.body).at("ID"));
}

TestResponse EngineTest::settings(const boost::json::object& changes) {
  // Each call sends the whole set, so a value changed by an earlier call is sent as the default
  // here unless `changes` names it again.
  boost::json::object s = {{"Action", "settings"}, {"Limit", 3},   {"Connections", 8}, {"Adaptive", true},
                           {"RateLimit", 0},       {"From", 0},    {"Until", 0},       {"Boost", true},
                           {"Schedule", false},    {"SignIn", ""}, {"Dir", ""}};
  for (const auto& kv : changes) s[kv.key()] = kv.value();
  return act(s);
}

boost::json::object EngineTest::state() {
  TestResponse a = api("/api/state");
  EXPECT_EQ(a.status, 200) << a.body;
  if (a.status != 200) return {};
  return boost::json::parse(a.body).as_object();
}

boost::json::object EngineTest::job(const std::string& id) {
  boost::json::object s = state();
  if (!s.contains("jobs")) return {};
  for (const auto& j : s["jobs"].as_array())
    if (j.at("ID") == id.c_str()) return j.as_object();
  // An unknown ID gives an empty object, in which text() of a looked-up field is "".
  return {};
}

bool EngineTest::waitFor(const std::function<bool(const boost::json::object&)>& ready, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    // The state is sampled about every 100 milliseconds, so a condition that holds only briefly
    // can be missed: wait for one that lasts.
    if (ready(state())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool EngineTest::waitForStatus(const std::string& id, const std::string& status, int seconds) {
  return waitFor(
      [&](const boost::json::object& s) {
        for (const auto& j : s.at("jobs").as_array())
          if (j.at("ID") == id.c_str()) return j.at("Status") == status.c_str();
        return false;
      },
      seconds);
}

std::string EngineTest::readDownload(const std::string& name) const {
  std::ifstream in(downloads() + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// A folder in the place of `file`, which no file can replace and nothing can be written into. A
// save that lands between the two steps puts a newer file there: it is set aside in turn.
void blockFile(const std::string& file) {
  namespace fs = std::filesystem;
  for (std::error_code ec;;) {
    // A missing file makes the rename fail, which doesn't matter: the folder can then be created
    // at once.
    fs::rename(file, file + ".aside", ec);
    if (fs::create_directory(file, ec)) return;
  }
}

void unblockFile(const std::string& file) {
  namespace fs = std::filesystem;
  // The folder has to go before the rename, as a file can't replace a folder. Without a set-aside
  // file the path is simply left free.
  fs::remove(file);
  std::error_code ec;
  if (fs::exists(file + ".aside")) fs::rename(file + ".aside", file, ec);
}

}  // namespace

std::string EngineTest::journalFile() const { return downloads() + "/.vorn/journal"; }

// The saved state is read first and the journal's entries are applied to it in order, so the
// result includes changes that state.json doesn't hold yet. A missing state.json means starting
// from an empty state, a missing journal that there is nothing to apply.
boost::json::object EngineTest::savedJob(const std::string& id) {
  State saved;
  auto text = readFile(stateFile());
  if (text) EXPECT_TRUE(decodeState(*text, saved)) << "state.json is a whole document";
  ChangeReplay replay(saved);
  for (const std::string& entry : readJournalBytes(readFile(journalFile()).value_or("")).entries)
    EXPECT_TRUE(replay.apply(entry));
  replay.finish();
  for (const JobPtr& j : saved.Jobs)
    if (j->ID == id) {
      // Written and parsed again, so that a test can look up the fields by name as it does with
      // job().
      JsonWriter w;
      writeValue(w, j);
      return boost::json::parse(w.take()).as_object();
    }
  return {};
}

void EngineTest::blockSaves() {
  blockFile(stateFile());
  blockFile(journalFile());
}

void EngineTest::unblockSaves(bool asOnAFullDisk) {
  namespace fs = std::filesystem;
  unblockFile(journalFile());
  unblockFile(stateFile());
  if (!asOnAFullDisk) return;
  // Temporary files of the state are removed only on request; otherwise they stay beside the
  // restored files.
  for (const auto& entry : fs::directory_iterator(downloads() + "/.vorn"))
    if (entry.path().filename().string().starts_with("state.tmp")) fs::remove(entry.path());
}

std::string sha256Hex(const std::string& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  // The digest is raw bytes and may contain zeros, so its length is passed along: 32 bytes become
  // 64 hex digits.
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// A value that isn't a string, such as the null of an absent field, gives "" instead of an
// exception.
std::string text(const boost::json::value& v) {
  return v.is_string() ? std::string(v.as_string()) : std::string();
}

}  // namespace marvolin::test
