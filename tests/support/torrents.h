// Torrents that the tests make themselves: mktorrent for the metainfo, aria2c to read its info
// hash and to seed it to the test's own peers, and the answer of a minimal HTTP tracker.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "platform/process.h"
#include "tests/support/test_connection.h"

namespace marvolin::test {

// Runs a program to its end; its output lines, or a test failure when it did not exit with 0.
inline std::vector<std::string> runTool(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& workDir = "") {
  std::vector<std::string> lines;
  ProcessLaunch launch;
  launch.program = program;
  launch.args = args;
  launch.workDir = workDir;
  auto exited = runProcess(Context(), launch, [&](std::string_view line) { lines.emplace_back(line); });
  std::string said;
  for (const std::string& line : lines) said += "\n" + line;
  EXPECT_TRUE(exited && exited->success()) << program << (exited ? "" : ": " + exited.error().text()) << said;
  return lines;
}

// Makes `torrent` of the file or folder `payload` with 32 KiB pieces, a web seed when `webSeed`
// is given (for a folder it ends in "/") and a tracker when `announce` is.
inline void makeTorrent(const std::string& payload, const std::string& torrent, const std::string& webSeed,
                        const std::string& announce = "") {
  std::vector<std::string> args = {"-l", "15", "-o", torrent};
  if (!webSeed.empty()) args.insert(args.end(), {"-w", webSeed});
  if (!announce.empty()) args.insert(args.end(), {"-a", announce});
  args.push_back(payload);
  runTool("mktorrent", args);
}

// The info hash of `torrent` in hexadecimal, as aria2c reads it.
inline std::string infoHash(const std::string& torrent) {
  const std::string label = "Info Hash: ";
  for (const std::string& line : runTool("aria2c", {"--no-conf", "-S", torrent}))
    if (line.starts_with(label)) return line.substr(label.size());
  ADD_FAILURE() << "no info hash for " << torrent;
  return "";
}

// What a tracker answers to every announce: one peer, 127.0.0.1 at `port`, in compact form.
inline std::string trackerAnswer(int port) {
  std::string peer = {
      '\x7f', '\0', '\0', '\x01', static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
  return "d8:intervali60e5:peers6:" + peer + "e";
}

// A second aria2c that seeds `torrent` from the complete data in `dir` on `port`, at most
// `uploadLimit` bytes a second, until the object goes away.
class Seeder {
 public:
  Seeder(const std::string& torrent, const std::string& dir, int port, const std::string& uploadLimit) {
    ProcessLaunch launch;
    launch.program = "aria2c";
    launch.args = {"--no-conf",
                 "--dir",
                 dir,
                 "--check-integrity=true",
                 "--seed-ratio=0.0",
                 "--listen-port=" + std::to_string(port),
                 "--enable-dht=false",
                 "--bt-enable-lpd=false",
                 "--enable-peer-exchange=false",
                 "--max-overall-upload-limit=" + uploadLimit,
                 "--console-log-level=warn",
                 "--summary-interval=0",
                 torrent};
    thread_ = std::thread([this, launch] { runProcess(ctx_, launch); });
    // Peers that a tracker names are tried once at first: be there before anyone asks.
    for (int i = 0; i < 200 && !listening(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~Seeder() {
    ctx_.stop();
    thread_.join();
  }
  Seeder(const Seeder&) = delete;
  Seeder& operator=(const Seeder&) = delete;

 private:
  static bool listening(int port) { return TestConnection(port).connected(); }
  Context ctx_;
  std::thread thread_;
};

}  // namespace marvolin::test
