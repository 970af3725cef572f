// marvolin.exe, the Windows build, under wine against the test origin on the Linux side of
// loopback: a download in parallel ranges through the API, paused and resumed, and its bytes; a
// Ctrl-C that saves the queue for the next start; HTTPS through schannel; one copy per port and
// per folder.
// scripts/test-windows runs this with MARVOLIN_WINDOWS_EXE naming the program.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/file.h"
#include "tests/e2e/engine_fixture.h"
#include "tests/support/tls_front.h"

namespace marvolin::test {
namespace {

using Json = boost::json::object;

class WindowsEndToEnd : public EngineTest {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("MARVOLIN_WINDOWS_EXE");
    ASSERT_TRUE(exe && *exe)
        << "MARVOLIN_WINDOWS_EXE names no program: run this through scripts/test-windows";
    launcher = {"/usr/bin/wine"};
    binary = exe;
    EngineTest::SetUp();
  }
};

TEST_F(WindowsEndToEnd, ARangedDownloadPausesResumesAndKeepsEveryByte) {
  const std::string body = content(8 * 1048576, 3);
  origin.serve("/windows.bin", {.body = body, .throttle = 1048576});
  ASSERT_EQ(settings({{"Connections", 4}, {"Adaptive", false}}).status, 204);
  std::string id = add(origin.url("/windows.bin"), {{"Referer", "http://example.com/page"}});
  ASSERT_TRUE(waitFor([&](const Json&) { return job(id).at("Done").as_int64() > 0; }));

  EXPECT_EQ(act({{"Action", "pause"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "paused"));
  EXPECT_LT(job(id).at("Done").as_int64(), static_cast<std::int64_t>(body.size()));
  const std::size_t beforeResume = origin.seen("/windows.bin").size();

  EXPECT_EQ(act({{"Action", "resume"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "finished", 120)) << boost::json::serialize(job(id));
  EXPECT_EQ(job(id).at("Size").as_int64(), static_cast<std::int64_t>(body.size()));
  EXPECT_TRUE(readDownload("windows.bin") == body);
  // The Mark of the Web. wine keeps a file's streams as files of their own beside it, so the
  // stream shows here under its full name.
  EXPECT_EQ(readFile(downloads() + "/windows.bin:Zone.Identifier").value_or("(none)"),
            "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=http://example.com/page\r\nHostUrl=" +
                origin.url("/windows.bin") + "\r\n");

  // Parallel ranges before the pause, and the resumed run asked again only for ranges.
  std::set<std::string> ranges;
  auto seen = origin.seen("/windows.bin");
  for (const auto& request : seen) ranges.insert(request.range);
  EXPECT_GE(ranges.size(), 4u);
  ASSERT_GT(seen.size(), beforeResume);
  for (std::size_t i = beforeResume; i < seen.size(); ++i) EXPECT_FALSE(seen[i].range.empty()) << i;
}

// wine hands a SIGINT to a console program as Ctrl-C, which the console control handler takes.
TEST_F(WindowsEndToEnd, CtrlCPausesTheRunSavesItAndTheNextStartResumes) {
  const std::string body = content(2 * 1048576, 5);
  origin.serve("/interrupted.bin", {.body = body, .throttle = 128 * 1024});
  std::string id = add(origin.url("/interrupted.bin"));
  ASSERT_TRUE(waitFor([&](const Json&) { return job(id).at("Done").as_int64() > 0; }));
  engine->signal(SIGINT);
  EXPECT_EQ(engine->wait(30), std::optional<int>(0));
  auto saved = boost::json::parse(readFile(stateFile()).value_or("{}"));
  bool found = false;
  for (const auto& j : saved.at("Jobs").as_array()) {
    if (j.at("ID") != id.c_str()) continue;
    found = true;
    EXPECT_EQ(j.at("Status"), "paused");
    EXPECT_GT(j.at("Done").as_int64(), 0);
  }
  EXPECT_TRUE(found) << boost::json::serialize(saved);

  start();
  EXPECT_EQ(job(id).at("Status"), "paused");
  EXPECT_EQ(act({{"Action", "resume"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "finished", 120));
  EXPECT_TRUE(readDownload("interrupted.bin") == body);
}

// HTTPS through schannel. wine's own certificate checks are laxer than Windows' (it took a
// self-signed certificate for a wrong host name), so the roots are given to libcurl, which then
// checks the chain itself: the right root is trusted, another refused.
TEST_F(WindowsEndToEnd, HttpsThroughSchannelTrustsOnlyTheGivenRoot) {
  const std::string body = content(1048576, 9);
  origin.serve("/secure.bin", {.body = body});
  TlsFront front(origin.port(), std::chrono::milliseconds(0)),
      stranger(origin.port(), std::chrono::milliseconds(0));

  // Each engine on a port of its own: wine may keep a killed engine's socket listening for a
  // moment, and a request to the old port could reach it instead of the new engine.
  env["MARVOLIN_CA_FILE"] = stranger.rootCertificate();
  port = 0;
  start();
  std::string refused = add(front.url("/secure.bin"));
  ASSERT_TRUE(waitForStatus(refused, "failed", 60)) << boost::json::serialize(job(refused));
  EXPECT_FALSE(std::filesystem::exists(downloads() + "/secure.bin"));
  EXPECT_EQ(job(refused).at("Error"),
            "Connection failed. Check the URL, network or TLS certificate and retry.");
  ASSERT_EQ(act({{"Action", "remove"}, {"ID", refused}}).status, 204);

  env["MARVOLIN_CA_FILE"] = front.rootCertificate();
  port = 0;
  start();
  std::string id = add(front.url("/secure.bin"));
  ASSERT_TRUE(waitForStatus(id, "finished", 60)) << boost::json::serialize(job(id));
  EXPECT_TRUE(readDownload("secure.bin") == body);
}

// A second copy on the same port, or on the same folder from another port, stops and says why.
TEST_F(WindowsEndToEnd, ASecondCopyCannotTakeThePortOrTheFolder) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c : {Case{{"-port", std::to_string(port), "-dir", dir / "second"},
                             "Marvolin can't listen. Check if another copy is running."},
                        Case{{"-port", "0", "-dir", downloads()},
                             "Another copy of Marvolin is using the download folder "}}) {
    std::vector<std::string> args = {binary, "-server"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildProcess second("/usr/bin/wine", {args});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait(std::chrono::seconds(30)), std::optional<int>(1)) << c.message;
    EXPECT_NE(second.stderrText().find(c.message), std::string::npos) << second.stderrText();
    EXPECT_EQ(api("/api/state").status, 200) << "the first copy still answers";
  }
}

// The C runtime's narrow argv and a narrow file open lose every character beyond the ANSI code
// page: the folder and the certificate file arrive only when both come through the wide API.
TEST_F(WindowsEndToEnd, FoldersAndFilesNamedBeyondAsciiAreTheirOwn) {
  const std::string body = content(65536, 11);
  origin.serve("/wide.bin", {.body = body});
  TlsFront front(origin.port(), std::chrono::milliseconds(0));
  for (const std::string name : {"J\xC3\xBCrgen", "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8"}) {
    SCOPED_TRACE(name);  // "Jürgen", "Загрузки"
    downloadsName = name;
    const std::string roots = dir / (name + "-roots/root.pem");
    std::filesystem::create_directories(std::filesystem::path(roots).parent_path());
    std::filesystem::copy_file(front.rootCertificate(), roots);
    env["MARVOLIN_CA_FILE"] = roots;
    port = 0;  // a port of its own, as in the test above
    start();
    EXPECT_TRUE(text(state().at("dir")).ends_with("/" + name)) << state().at("dir");
    std::string plain = add(origin.url("/wide.bin")), secure = add(front.url("/wide.bin"));
    ASSERT_TRUE(waitForStatus(plain, "finished", 60)) << boost::json::serialize(job(plain));
    ASSERT_TRUE(waitForStatus(secure, "finished", 60)) << boost::json::serialize(job(secure));
    EXPECT_TRUE(readDownload("wide.bin") == body);
    EXPECT_TRUE(readDownload("wide (2).bin") == body);
    // The queue on disk, in the folder of that name: what a restart would load.
    EXPECT_EQ(text(savedJob(secure).at("Status")), "finished");
  }
}

// A link in a job's work folder, to a folder of the user's: removing the job never reaches into
// it. wine shows the link as a reparse point but cannot take the link itself away ("Directory is
// not empty"), so there the job stays; Windows removes the link and the job with it.
TEST_F(WindowsEndToEnd, RemovingAJobLeavesWhatALinkInItsFolderPointsAt) {
  origin.serve("/slow.bin", {.body = content(4 * 1048576, 13), .throttle = 65536});
  std::string id = add(origin.url("/slow.bin"));
  ASSERT_TRUE(waitFor([&](const Json&) { return job(id).at("Done").as_int64() > 0; }));
  EXPECT_EQ(act({{"Action", "pause"}, {"ID", id}}).status, 204);
  ASSERT_TRUE(waitForStatus(id, "paused"));
  const std::filesystem::path outside = dir / "outside";
  std::filesystem::create_directories(outside / "inner");
  ASSERT_TRUE(writeFile(outside / "keep.txt", "keep", 0644));
  ASSERT_TRUE(writeFile(outside / "inner" / "deep.txt", "deep", 0644));
  std::filesystem::create_directory_symlink(outside, downloads() + "/.vorn/" + id + "/linkdir");

  const std::string work = downloads() + "/.vorn/" + id;
  if (act({{"Action", "remove"}, {"ID", id}}).status == 204) {
    EXPECT_TRUE(job(id).empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(work)));
  } else {
    EXPECT_EQ(job(id).at("Status"), "paused") << "a job whose folder could not go is kept";
  }
  EXPECT_EQ(readFile(outside / "keep.txt").value_or(""), "keep");
  EXPECT_EQ(readFile(outside / "inner" / "deep.txt").value_or(""), "deep");
}

TEST_F(WindowsEndToEnd, TheStateSaysWhatThisBuildHas) {
  Json s = state();
  EXPECT_EQ(s.at("http3Available"), false) << "this libcurl speaks no HTTP/3";
  EXPECT_TRUE(text(s.at("dir")).ends_with("downloads")) << s.at("dir");
}

}  // namespace
}  // namespace marvolin::test
