/*
 * Runs engine start-up, saving and the download folder check against real files in temporary
 * folders. Start-up tests write state.json, a key or work files by hand, open the engine, and then
 * compare the loaded state with what is left on disk, because opening is the step that repairs.
 * Crash tests rebuild the moments between placing a result and saving its finished record. Save
 * tests go the other way: they change the state in memory, call save and read the file back.
 * Folder tests point HOME at a temporary folder and restore it afterwards.
 */
#include "engine/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "model/records_json.h"
#include "platform/file.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The mask drops the file type bits, so the result compares directly with values such as 0600. If
// stat fails, the zeroed struct makes this return 0 besides recording the failure.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// A file that cannot be opened reads as an empty string without a failure of its own, so the
// comparison in the calling test has to catch it.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Makes missing parent folders and replaces an existing file. The stream is a temporary, so it is
// closed and its bytes written out before the next statement, which is often the start of an
// engine that reads them.
void put(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

TEST(OpenEngine, FirstStartMakesWorkFolderAndKeyOnly) {
  TempDir dir;
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->dir, dir.path());
  EXPECT_EQ(modeOf(dir / ".vorn"), 0700u);
  EXPECT_EQ(modeOf(dir / ".vorn/key"), 0600u);
  EXPECT_EQ(slurp(dir / ".vorn/key"), e->key);
  EXPECT_EQ(e->key.size(), 48u);
  // With the size check above this means 48 lowercase hex digits, the form of a key the engine
  // makes itself.
  EXPECT_EQ(e->key.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Opening an engine on an empty folder writes no state; the file first appears with a save.
  EXPECT_FALSE(fs::exists(dir / ".vorn/state.json"));
  EXPECT_EQ(encodeState(e->state), encodeState(State{}));
  EXPECT_EQ(e->state.Limit, 3);
  EXPECT_EQ(e->state.Connections, 64);

  auto again = test::openTestEngine(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->key, e->key);  // the key never changes once written
}

TEST(OpenEngine, MakesRelativeFolderAbsolute) {
  TempDir dir;
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  auto e = openEngine("Downloads/Vorn");
  // The old working folder comes back before any assertion can end the test, so later tests do not
  // run inside a folder that is about to be deleted. The checks below then also show that the path
  // no longer depends on the working folder.
  fs::current_path(cwd);
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)->dir, dir / "Downloads/Vorn");
  EXPECT_TRUE(fs::is_directory(dir / "Downloads/Vorn/.vorn"));
}

TEST(OpenEngine, TakesAnyKeyOfExactly48Bytes) {
  TempDir dir;
  std::string key(48, 'K');
  // Neither the space nor the capital letters are hex digits. A key read from disk is judged by
  // its length alone, unlike the stricter form of a newly made one.
  key[7] = ' ';
  put(dir / ".vorn/key", key);
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, key);
}

TEST(OpenEngine, RefusesKeyOfOtherLength) {
  // The lengths are 49, 47 and 0. A trailing line end is not trimmed away, and an empty key file
  // is an error, not a reason to make a new key as for a missing one.
  for (std::string key : {std::string(48, 'a') + "\n", std::string(47, 'a'), std::string()}) {
    TempDir dir;
    put(dir / ".vorn/key", key);
    auto e = openEngine(dir.path());
    ASSERT_FALSE(e) << key.size();
    EXPECT_EQ(e.error().text(), "Cannot access the Marvolin pairing key.");
  }
}

TEST(OpenEngine, RefusesBrokenStateAndLeavesItAlone) {
  TempDir dir;
  // The document breaks off inside the array. Start-up must fail rather than begin with an empty
  // queue, since a later save would then replace the user's file.
  const std::string broken = "{\"Jobs\": [";
  put(dir / ".vorn/state.json", broken);
  auto e = openEngine(dir.path());
  ASSERT_FALSE(e);
  EXPECT_TRUE(e.error().text().starts_with("json: ")) << e.error().text();
  EXPECT_EQ(slurp(dir / ".vorn/state.json"), broken);
  EXPECT_FALSE(fs::exists(dir / ".vorn/key"));  // start-up ended before the key
}

// The first four fields are what the saved record holds; the last is the status expected once the
// engine has opened.
struct RepairCase {
  std::string status;
  std::string source;
  bool autoResume, schedule;
  std::string want;
};

class RepairTest : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairTest, LoadsInterruptedJobs) {
  const RepairCase& c = GetParam();
  TempDir dir;
  std::string id = "0123456789abcdef01234567";
  // This file brings the job's work folder into being, so the last check can tell whether start-up
  // removed it.
  put(dir / (".vorn/" + id + "/payload.part"), "data");
  // Phase, Speed, Lanes, Target and Busy describe a transfer in progress and must be cleared
  // whatever the status was. Pos is progress on disk: the part's 5 of 10 bytes must survive, or a
  // resumed job would fetch them again.
  put(dir / ".vorn/state.json",
      std::string("{\"AutoResume\":") + (c.autoResume ? "true" : "false") +
          ",\"Schedule\":" + (c.schedule ? "true" : "false") + ",\"Jobs\":[{\"ID\":\"" + id +
          "\",\"Status\":\"" + c.status + "\",\"Source\":\"" + c.source +
          "\",\"Phase\":\"Steady\",\"Speed\":900,\"Lanes\":7,\"Target\":9,\"Error\":\"old\","
          "\"Parts\":[{\"Start\":0,\"Pos\":5,\"End\":10,\"Busy\":true}]}]}");
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  ASSERT_EQ(e->state.Jobs.size(), 1u);
  const Job& job = *e->state.Jobs[0];
  EXPECT_EQ(job.Status, c.want);
  EXPECT_EQ(job.Phase, "");
  EXPECT_EQ(job.Speed, 0);
  EXPECT_EQ(job.Lanes, 0);
  EXPECT_EQ(job.Target, 0);
  ASSERT_EQ(job.Parts.size(), 1u);
  EXPECT_FALSE(job.Parts[0].Busy);
  EXPECT_EQ(job.Parts[0].Pos, 5);
  // True just for a capture that this start-up itself turned into a failed job. A capture saved as
  // "failed" already keeps its old error text and its work folder, while one saved as "running" or
  // "queued" gets the new text and loses the folder.
  bool brokenCapture = c.source == source::chromeCapture && c.want == status::failed && c.status != "failed";
  EXPECT_EQ(job.Error,
            brokenCapture ? "The video from Chrome was interrupted. Choose Save as it plays again." : "old");
  // A finished job's work folder is what a crash after its save left behind.
  EXPECT_EQ(fs::exists(dir / (".vorn/" + id)), !brokenCapture && c.status != "finished");
}

// Active and waiting jobs come back as queued if either AutoResume or Schedule is on, and as
// paused if both are off. A pause the user asked for outranks both settings: "pausing" becomes
// "paused" even with the two switched on. An interrupted capture cannot go on, so it fails
// regardless of AutoResume.
INSTANTIATE_TEST_SUITE_P(Statuses, RepairTest,
                         testing::Values(RepairCase{"running", "Dashboard", false, false, "paused"},
                                         RepairCase{"running", "Dashboard", true, false, "queued"},
                                         RepairCase{"running", "Dashboard", false, true, "queued"},
                                         RepairCase{"verifying", "Dashboard", true, false, "queued"},
                                         RepairCase{"queued", "Chrome", false, false, "paused"},
                                         RepairCase{"queued", "Phone", true, true, "queued"},
                                         RepairCase{"pausing", "Dashboard", true, true, "paused"},
                                         RepairCase{"paused", "Dashboard", true, false, "paused"},
                                         RepairCase{"finished", "Dashboard", true, false, "finished"},
                                         RepairCase{"failed", "Dashboard", true, false, "failed"},
                                         RepairCase{"running", "Chrome capture", true, false, "failed"},
                                         RepairCase{"queued", "Chrome capture", true, false, "failed"},
                                         RepairCase{"failed", "Chrome capture", true, false, "failed"},
                                         RepairCase{"finished", "Chrome capture", true, false, "finished"}));

// The ID climbs out of the work folder: ".vorn/../precious" is the folder "precious" beside it.
// The job is marked failed like other interrupted captures, but the removal that normally goes
// with that must not reach a folder outside ".vorn".
TEST(OpenEngine, KeepsCaptureFolderOutsideWorkFolder) {
  TempDir dir;
  put(dir / "precious/file", "x");
  put(dir / ".vorn/state.json",
      R"({"Jobs":[{"ID":"../precious","Status":"running","Source":"Chrome capture"}]})");
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->state.Jobs[0]->Status, "failed");
  EXPECT_TRUE(fs::exists(dir / "precious/file"));
}

// The names hold brackets, quotes, a backslash, non-ASCII letters and the key "Jobs" itself, which
// would mislead a reader that looks for the edges of a job without regard to strings.
TEST(OpenEngine, ReadsTheQueueJobByJobAsTheWholeDocumentReadsIt) {
  TempDir dir;
  State saved;
  saved.Limit = 5;
  saved.Folder = dir.path();
  saved.Hosts = {{"a.example", 12}};
  for (const std::string name :
       {"plain.bin", "brackets ]}[{.bin", "quote \" and \\ backslash", "caf\u00e9 \u2603", "Jobs"}) {
    auto job = std::make_shared<Job>();
    // The count is taken before the job is added, so the IDs run from id0 to id4.
    job->ID = "id" + std::to_string(saved.Jobs.size());
    job->Name = name;
    // Finished jobs with a complete part give the start-up repair nothing to change, which is why
    // the state can be compared byte for byte below.
    job->Status = status::finished;
    job->Mirrors = {"https://m.example/" + name};
    job->Parts = {Part{.Start = 0, .Pos = 10, .End = 10}};
    saved.Jobs.push_back(job);
  }
  const std::string text = encodeState(saved);
  put(dir / ".vorn/state.json", text);
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  EXPECT_EQ(encodeState(e->state), text);
}

TEST(OpenEngine, AJobThatCannotBeReadStopsStartUpWithTheDecodersWords) {
  TempDir dir;
  const std::string text = R"({"Limit":2,"Jobs":[{"ID":"a"},{"ID":"b","Size":"big"}]})";
  put(dir / ".vorn/state.json", text);
  State whole;
  // The same text decoded in one go supplies the expected error, so the test holds no wording of
  // its own. The first job is sound and the second has text for its Size, so the failure comes
  // after one job could already be read.
  auto expected = decodeState(text, whole);
  ASSERT_FALSE(expected);
  auto e = openEngine(dir.path());
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text(), expected.error().text());
  EXPECT_EQ(slurp(dir / ".vorn/state.json"), text);
}

// What a crash while finishing left: the work file, and maybe a name for it in the download folder.
struct CrashedFinishCase {
  std::string label;
  std::string placed;  // name of the work file's hard link in the download folder, or ""
  std::string copy;    // name of an unrelated file with the same content there, or ""
  std::string
      staged;  // a copy staged for another volume: "" (none), "linked" (placed as `placed`) or "partial"
  std::string want;  // status after start-up
  std::string name;  // the job's name after start-up
  bool workFolderKept;
};

class CrashedFinishTest : public testing::TestWithParam<CrashedFinishCase> {};

TEST_P(CrashedFinishTest, EndsWithExactlyOnePlacedFileForTheJob) {
  const CrashedFinishCase& c = GetParam();
  TempDir dir;
  const std::string id = "0123456789abcdef01234567", data = "the whole file";
  const std::string work = dir / (".vorn/" + id + "/payload.part");
  put(work, data);
  const std::string staged = dir / (".vorn-" + id);
  // The partial copy holds the first 5 of the 14 bytes. It lies directly in the download folder
  // under a name made from the job's ID, outside the job's work folder.
  if (!c.staged.empty()) put(staged, c.staged == "linked" ? data : data.substr(0, 5));
  // A hard link is a second name for the same file, and that identity is what marks a placed
  // result as the job's own. After a copy to another volume the placed name shares its file with
  // the staged copy and not with the work file, so the link is made from there.
  if (!c.placed.empty()) ASSERT_TRUE(hardLink(c.staged == "linked" ? staged : work, dir / c.placed));
  // This is a separate file with equal bytes. Judging by content would take it for the result, and
  // the job would end without a file of its own.
  if (!c.copy.empty()) put(dir / c.copy, data);
  // The record is older than the file: it says 9 of 14 bytes, as a crash before the last save
  // leaves it. Start-up has to bring Done to 14 when it finds the result placed.
  put(dir / ".vorn/state.json",
      R"({"AutoResume":true,"Jobs":[{"ID":")" + id +
          R"(","Name":"f.bin","Status":"verifying","Expect":"ab12","Size":14,"Done":9,)"
          R"("Parts":[{"Start":0,"Pos":9,"End":14}]}]})");
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  const Job& job = *e->state.Jobs[0];
  EXPECT_EQ(job.Status, c.want) << c.label;
  EXPECT_EQ(job.Name, c.name) << c.label;
  // A queued job needs the work folder to continue; a finished one has its result elsewhere, and
  // the folder must go.
  EXPECT_EQ(fs::exists(dir / (".vorn/" + id)), c.workFolderKept) << c.label;
  EXPECT_FALSE(fs::exists(staged)) << c.label << ": a staged copy never outlives the start";
  if (!c.placed.empty()) EXPECT_EQ(slurp(dir / c.placed), data) << c.label;
  if (!c.copy.empty()) EXPECT_EQ(slurp(dir / c.copy), data) << c.label << ": the user's file stays";
  if (c.want == status::finished) {
    EXPECT_EQ(job.Dir, dir.path()) << c.label;
    EXPECT_EQ(job.Size, 14) << c.label;
    EXPECT_EQ(job.Done, 14) << c.label;
    // "ab12" is no digest of the data, so finding it here shows that the value came from the
    // record's Expect field and was not computed again.
    EXPECT_EQ(job.SHA256, "ab12") << c.label << ": placed only after it matched";
  }
}

// In the third row both names exist: "f.bin" is the unrelated file and "f (2).bin" is the link, so
// the job has to take the name of the link. The fourth row has the same unrelated file without a
// link, and the job goes back to the queue.
INSTANTIATE_TEST_SUITE_P(
    Moments, CrashedFinishTest,
    testing::Values(
        CrashedFinishCase{"hashed, not placed", "", "", "", "queued", "f.bin", true},
        CrashedFinishCase{"placed, record not saved", "f.bin", "", "", "finished", "f.bin", false},
        CrashedFinishCase{"placed under a free name", "f (2).bin", "f.bin", "", "finished", "f (2).bin",
                          false},
        CrashedFinishCase{"a same file that is not ours", "", "f.bin", "", "queued", "f.bin", true},
        CrashedFinishCase{"copied to another volume, cut short", "", "", "partial", "queued", "f.bin", true},
        CrashedFinishCase{"copied to another volume and placed", "f.bin", "", "linked", "finished", "f.bin",
                          false}));

// What a crash while placing a torrent's folder left: the work folder, and maybe the folder in the
// download folder, with the job's mark, before the finished record was saved.
struct CrashedTorrentCase {
  std::string label;
  std::string marked;     // the folder in the download folder with the job's mark, or ""
  std::string other;      // another folder there named like the result, or ""
  std::string otherMark;  // the mark that folder carries: "" or another job's
  bool stagedPartly;      // a copy for another volume cut short under the staged name
  std::string want;       // status after start-up
  std::string name;       // the job's name after start-up
};

class CrashedTorrentTest : public testing::TestWithParam<CrashedTorrentCase> {};

TEST_P(CrashedTorrentTest, EndsWithExactlyOnePlacedFolderForTheJob) {
  const CrashedTorrentCase& c = GetParam();
  TempDir dir;
  // The same string serves two ends: as an empty file inside a folder it marks that folder as this
  // job's result, and as a name directly in the download folder it is the staged copy.
  const std::string id = "0123456789abcdef01234567", mark = ".vorn-" + id;
  put(dir / (".vorn/" + id + "/out/job.torrent"), "d4:infod4:name5:Albumee");
  if (c.marked.empty()) {  // not placed yet: the marked tree is still in the work folder
    put(dir / (".vorn/" + id + "/out/Album/" + mark), "");
    put(dir / (".vorn/" + id + "/out/Album/a.ogg"), "12345");
  } else {
    put(dir / (c.marked + "/" + mark), "");
    put(dir / (c.marked + "/a.ogg"), "12345");
    put(dir / (c.marked + "/cd2/b.ogg"), "678");
    put(dir / (c.marked + "/cd2/b.ogg.aria2"), "the crash came before the tidying");
  }
  if (!c.other.empty()) put(dir / (c.other + "/mine.txt"), "the user's");
  if (!c.otherMark.empty()) put(dir / (c.other + "/" + c.otherMark), "");
  // Two of the five bytes were copied. The tree in the work folder is still complete, so the
  // staged folder can be deleted without loss.
  if (c.stagedPartly) put(dir / (mark + "/a.ogg"), "12");
  put(dir / ".vorn/state.json",
      R"({"AutoResume":true,"Jobs":[{"ID":")" + id +
          R"(","Name":"Album","Mode":"torrent","Status":"verifying","Size":8,"Done":8}]})");
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  const Job& job = *e->state.Jobs[0];
  EXPECT_EQ(job.Status, c.want) << c.label;
  EXPECT_EQ(job.Name, c.name) << c.label;
  EXPECT_FALSE(fs::exists(dir / mark)) << c.label << ": a staged copy never outlives the start";
  if (!c.other.empty()) EXPECT_EQ(slurp(dir / (c.other + "/mine.txt")), "the user's") << c.label;
  if (c.want == status::finished) {
    EXPECT_EQ(job.Dir, dir.path()) << c.label;
    EXPECT_EQ(job.Size, 8) << c.label;
    EXPECT_EQ(job.Done, 8) << c.label;
    EXPECT_FALSE(fs::exists(dir / (".vorn/" + id))) << c.label;
    // Comparing the full set of paths catches leftovers as well as lost files: the mark and
    // "b.ogg.aria2" were there before the start and are missing from the expected set.
    std::set<std::string> placed;
    for (const auto& entry : fs::recursive_directory_iterator(dir / c.marked))
      placed.insert(fs::relative(entry.path(), dir / c.marked).string());
    EXPECT_EQ(placed, (std::set<std::string>{"a.ogg", "cd2", "cd2/b.ogg"}))
        << c.label << ": mark and control file gone";
  } else {
    EXPECT_TRUE(fs::exists(dir / (".vorn/" + id + "/out/Album/a.ogg")))
        << c.label << ": the work stays to resume";
  }
}

// A folder is taken for the result by its mark, not by its name. "Album" with the mark of another
// ID leaves this job queued, and where "Album" is the user's and "Album (2)" has the mark, the job
// takes the second name.
INSTANTIATE_TEST_SUITE_P(
    Moments, CrashedTorrentTest,
    testing::Values(
        CrashedTorrentCase{"marked, not placed", "", "", "", false, "queued", "Album"},
        CrashedTorrentCase{"placed, record not saved", "Album", "", "", false, "finished", "Album"},
        CrashedTorrentCase{"placed under a free name", "Album (2)", "Album", "", false, "finished",
                           "Album (2)"},
        CrashedTorrentCase{"a folder with another job's mark", "", "Album", ".vorn-fedcba9876543210fedcba98",
                           false, "queued", "Album"},
        CrashedTorrentCase{"copied to another volume, cut short", "", "", "", true, "queued", "Album"}));

struct SettingsCase {
  std::string json;
  int connections;
  bool boost;
};

class SettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTest, LoadsWithOldDefaultsRepaired) {
  TempDir dir;
  put(dir / ".vorn/state.json", GetParam().json);
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->state.Connections, GetParam().connections);
  EXPECT_EQ(e->state.Boost, GetParam().boost);
}

// A stored 8 becomes 64 when Adaptive is missing or null; with Adaptive present, true or false,
// the 8 is kept. A 12 without Adaptive also stays. Other numbers are brought into 1 to 64, so 0
// and -5 give 1 and 100 gives 64. Keys match in either case, a null Boost means the default of
// true, and unknown keys are skipped.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsTest,
                         testing::Values(SettingsCase{R"({"Connections":8})", 64, true},
                                         SettingsCase{R"({"Connections":8,"Adaptive":null})", 64, true},
                                         SettingsCase{R"({"Connections":8,"Adaptive":false})", 8, true},
                                         SettingsCase{R"({"connections":8,"adaptive":true})", 8, true},
                                         SettingsCase{R"({"Connections":0,"Adaptive":true})", 1, true},
                                         SettingsCase{R"({"Connections":-5})", 1, true},
                                         SettingsCase{R"({"Connections":100})", 64, true},
                                         SettingsCase{R"({"Boost":false,"Connections":12})", 12, false},
                                         SettingsCase{R"({"Boost":null,"Future":{"x":1}})", 64, true}));

TEST(Save, WritesStateAtomicallyAndReadsBack) {
  TempDir dir;
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  auto job = test::queueJob(*e, "aaaaaaaaaaaaaaaaaaaaaaaa", status::paused);
  job->Name = "a <b> & c.zip";
  job->Parts = {Part{.Start = 0, .Pos = 3, .End = 9}};
  e->state.Limit = 5;
  // A message from an earlier failure is planted here, since a good save has to clear it.
  e->storageError = "old trouble";
  save(*e);
  EXPECT_EQ(e->storageError, "");
  EXPECT_EQ(modeOf(dir / ".vorn/state.json"), 0600u);
  EXPECT_FALSE(fs::exists(dir / ".vorn/state.tmp"));
  EXPECT_EQ(slurp(dir / ".vorn/state.json"), encodeState(e->state));

  // The job is paused and has no live transfer values, so start-up has nothing to repair and the
  // reopened state must encode to the same text.
  auto again = test::openTestEngine(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ(encodeState(again->state), encodeState(e->state));
}

// A queue of several megabytes is encoded and written in pieces; the file is still the one document.
TEST(Save, AQueueLargerThanOnePieceIsSavedWhole) {
  TempDir dir;
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  for (int i = 0; i < 4000; ++i) {
    // Eighteen digits and six letters make a 24-character hex ID, the length used for jobs
    // elsewhere in these tests. Adding i keeps the number at eighteen digits and each ID
    // different.
    auto job = test::queueJob(*e, std::to_string(100000000000000000 + i) + "abcdef", status::finished);
    job->URL = "https://downloads.example.com/releases/v" + std::to_string(i) + "/package.tar.gz";
    job->SHA256 = std::string(64, 'a');
    job->Mirrors = {"https://mirror1.example.org/p" + std::to_string(i)};
  }
  std::vector<std::size_t> pieces;
  // This pass writes nothing. It proves that the queue really spans more than one piece; without
  // that, the save below could succeed and say nothing about joining pieces.
  ASSERT_TRUE(encodeStateInPieces(e->state, [&](std::string_view piece) -> Result<> {
    pieces.push_back(piece.size());
    return {};
  }));
  EXPECT_GE(pieces.size(), 2u);
  save(*e);
  ASSERT_EQ(e->storageError, "");
  const std::string text = slurp(dir / ".vorn/state.json");
  // Two mebibytes over 4000 jobs is about 524 bytes for each job.
  EXPECT_GT(text.size(), std::size_t{2} << 20);
  EXPECT_EQ(text, encodeState(e->state));
  auto again = test::openTestEngine(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->state.Jobs.size(), 4000u);
  EXPECT_EQ(encodeState(again->state), text);
}

// A piece that cannot be passed on ends the encoding with that failure; nothing more is passed.
TEST(Save, APieceThatFailsEndsTheEncoding) {
  State state;
  for (int i = 0; i < 4000; ++i) {
    auto job = std::make_shared<Job>();
    job->ID = std::to_string(i);
    // The URLs alone come to 4000 times 400, or 1,600,000 bytes, so the document is far from small
    // when the first piece is refused.
    job->URL = std::string(400, 'u');
    state.Jobs.push_back(job);
  }
  int calls = 0;
  auto r = encodeStateInPieces(state, [&](std::string_view) -> Result<> {
    ++calls;
    return fail("No space left on device");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "No space left on device");
  EXPECT_EQ(calls, 1);
}

TEST(Save, FailedFlushLeavesStateJsonAndWarns) {
  TempDir dir;
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  save(*e);
  const std::string before = slurp(dir / ".vorn/state.json");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // a pipe cannot be flushed to storage
  auto job = std::make_shared<Job>();
  job->ID = "bbbbbbbbbbbbbbbbbbbbbbbb";
  // An open output file takes part in saving: if it cannot be flushed, state.json is not replaced.
  // Otherwise the record could claim progress that storage does not hold.
  job->mutableRun().file = *OutputFile::open(dir / "pipe");
  e->state.Jobs.push_back(job);
  save(*e);
  EXPECT_NE(e->storageError, "");
  EXPECT_EQ(slurp(dir / ".vorn/state.json"), before);

  // With the file closed nothing is left to flush. The job itself stays in the queue, so the next
  // save succeeds and writes a text that differs from the earlier one.
  job->mutableRun().file.reset();
  save(*e);
  EXPECT_EQ(e->storageError, "");  // the next good save clears the warning
  EXPECT_NE(slurp(dir / ".vorn/state.json"), before);
}

TEST(Save, FailedWriteKeepsOldStateAndWarns) {
  TempDir dir;
  auto e = test::openTestEngine(dir);
  ASSERT_TRUE(e);
  save(*e);
  const std::string before = slurp(dir / ".vorn/state.json");
  // A folder in that place stops the write even for root, which taking away permissions would not
  // do.
  fs::create_directory(dir / ".vorn/state.tmp");  // state.tmp cannot be opened as a file
  // The changed limit makes the comparison below count: had the save gone through, state.json
  // would differ.
  e->state.Limit = 6;
  save(*e);
  EXPECT_NE(e->storageError.find("state.tmp"), std::string::npos) << e->storageError;
  EXPECT_EQ(slurp(dir / ".vorn/state.json"), before);
}

// HOME belongs to the whole process, so each test gets its own temporary one and the former value
// returns afterwards.
class ResolveFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* h = std::getenv("HOME");
    // The text is copied at once because setenv may invalidate the pointer that getenv returned.
    oldHome_ = h ? h : "";
    // An unset HOME and an empty one both give "" above; this flag lets the end of the test
    // restore the right one.
    hadHome_ = h != nullptr;
    ::setenv("HOME", home_.path().c_str(), 1);
  }
  // Runs after a failed assertion too, and also undoes the unsetenv that one of the tests does.
  void TearDown() override {
    if (hadHome_) {
      ::setenv("HOME", oldHome_.c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  TempDir home_;
  std::string oldHome_;
  bool hadHome_ = false;
};

TEST_F(ResolveFolderTest, ExpandsHomeAndCleans) {
  EXPECT_EQ(resolveFolder("~"), home_.path());
  // The outer spaces go, "~" becomes the home folder, "a/.." cancels out and the doubled and
  // trailing slashes vanish, which leaves "b/c" below home. The folder is also created, parents
  // included.
  EXPECT_EQ(resolveFolder("  ~/a/../b//c/  "), home_ / "b/c");
  EXPECT_TRUE(fs::is_directory(home_ / "b/c"));
  EXPECT_EQ(resolveFolder(home_ / "x/./y"), home_ / "x/y");
  // Download folders get ordinary permissions, in contrast to the private 0700 of ".vorn".
  EXPECT_EQ(modeOf(home_ / "x"), 0755u);
  // Whether a folder can be written to is tried out with a file of this prefix, and none may
  // remain after a success.
  for (const auto& entry : fs::recursive_directory_iterator(home_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".vorn-write-")) << entry.path();
}

struct FolderErrorCase {
  std::string text;
  std::string message;
};

// WithParamInterface adds the table to a fixture that is already a test class; TestWithParam would
// bring in a second testing::Test base.
class ResolveFolderErrorTest : public ResolveFolderTest,
                               public testing::WithParamInterface<FolderErrorCase> {};

TEST_P(ResolveFolderErrorTest, ExplainsWhatIsWrong) {
  // A plain file cannot have folders below it, which is what the row "$HOME/file/sub" runs into.
  put(home_ / "file", "x");
  std::string text = GetParam().text;
  // The table is built before a test has its temporary home, so its rows carry a five-character
  // placeholder that is filled in here.
  if (auto at = text.find("$HOME"); at != std::string::npos) text.replace(at, 5, home_.path());
  auto r = resolveFolder(text);
  ASSERT_FALSE(r) << *r;
  EXPECT_EQ(r.error().text(), GetParam().message);
}

// "~" is expanded alone or before a slash; "~user/x" counts as a relative path. "/sys" already
// exists, so it passes the step that creates folders and fails at the trial write, root or not.
INSTANTIATE_TEST_SUITE_P(
    Folders, ResolveFolderErrorTest,
    testing::Values(
        FolderErrorCase{"Downloads", "Enter the full path of the download folder."},
        FolderErrorCase{"~user/x", "Enter the full path of the download folder."},
        FolderErrorCase{"", "Enter the full path of the download folder."},
        FolderErrorCase{"$HOME/file/sub", "Cannot create that folder. Check the path and permissions."},
        FolderErrorCase{"/sys", "Marvolin cannot write to that folder. Choose another or allow access."}));

TEST_F(ResolveFolderTest, NeedsHomeForTilde) {
  ::unsetenv("HOME");
  auto r = resolveFolder("~/x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Cannot find your home folder. Enter a full path.");
}

TEST_F(ResolveFolderTest, ReadOnlyFolderKeepsNoProbe) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root; /sys covers that case";
  std::string locked = home_ / "locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  // The outcome is kept and judged after the mode is restored, so a failed assertion does not
  // leave the folder locked.
  auto r = resolveFolder(locked);
  ::chmod(locked.c_str(), 0755);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "Marvolin cannot write to that folder. Choose another or allow access.");
  EXPECT_TRUE(fs::is_empty(locked));
}

}  // namespace
}  // namespace marvolin
