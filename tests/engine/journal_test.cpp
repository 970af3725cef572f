// The journal of changes beside state.json: its framing read back after a crash cut it short or
// something damaged it, and the queue a restart rebuilds from state.json and the journal.
#include "engine/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/commands.h"
#include "engine/journal_store.h"
#include "engine/state_files.h"
#include "engine/store.h"
#include "model/records_json.h"
#include "tests/support/test_engine.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string slurp(const std::string& path) { return readFile(path).value_or(""); }

TEST(JournalBytes, ReadsWholeEntriesUpToATornTailAndPastDamage) {
  const std::string a = frameJournalEntry("[1]"), b = frameJournalEntry("[22]"), c = frameJournalEntry("[333]");
  const std::string all = a + b + c;
  JournalContent whole = readJournalBytes(all);
  EXPECT_EQ(whole.entries, (std::vector<std::string>{"[1]", "[22]", "[333]"}));
  EXPECT_EQ(whole.wholeEnd, static_cast<std::int64_t>(all.size()));
  EXPECT_FALSE(whole.damaged);

  // A crash may cut the last entry anywhere: what came before it is all there is.
  for (std::size_t cut = a.size() + b.size(); cut < all.size(); ++cut) {
    JournalContent torn = readJournalBytes(std::string_view(all).substr(0, cut));
    EXPECT_EQ(torn.entries, (std::vector<std::string>{"[1]", "[22]"})) << cut;
    EXPECT_EQ(torn.wholeEnd, static_cast<std::int64_t>(a.size() + b.size())) << cut;
    EXPECT_FALSE(torn.damaged) << cut;
  }

  // A changed byte anywhere in the middle entry, frame or payload, loses that entry alone.
  for (std::size_t at = a.size(); at < a.size() + b.size(); ++at) {
    std::string damaged = all;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
    JournalContent read = readJournalBytes(damaged);
    EXPECT_EQ(read.entries, (std::vector<std::string>{"[1]", "[333]"})) << at;
    EXPECT_TRUE(read.damaged) << at;
    EXPECT_EQ(read.wholeEnd, static_cast<std::int64_t>(all.size())) << at;
  }

  JournalContent none = readJournalBytes("not a journal");
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.wholeEnd, 0);
}

// Entries queued while the writer is held for a whole save are in that save: they are dropped,
// counted as written, and never reach the file; entries after it are written in order.
TEST(JournalWriter, WritesQueuedEntriesAndDropsWhatAWholeSaveTook) {
  TempDir dir;
  const std::string path = dir / "journal";
  auto journal = Journal::open(path, 0);
  ASSERT_TRUE(journal);
  Journal& j = **journal;
  EXPECT_TRUE(j.waitWritten(j.enqueue("[1]")));
  j.holdWriter();
  const std::uint64_t taken = j.enqueue("[2]");
  j.releaseWriter(true);
  EXPECT_TRUE(j.waitWritten(taken));
  std::uint64_t last = 0;
  for (int i = 3; i < 50; ++i) last = j.enqueue("[" + std::to_string(i) + "]");
  EXPECT_TRUE(j.waitWritten(last));
  std::vector<std::string> want = {"[1]"};
  for (int i = 3; i < 50; ++i) want.push_back("[" + std::to_string(i) + "]");
  EXPECT_EQ(readJournalBytes(slurp(path)).entries, want);
  EXPECT_EQ(j.size(), static_cast<std::int64_t>(fs::file_size(path)));
  EXPECT_FALSE(j.broken());
}

// A file put in the journal's place is never written into: the journal breaks instead.
TEST(JournalWriter, AFileInItsPlaceBreaksIt) {
  TempDir dir;
  const std::string path = dir / "journal";
  auto journal = Journal::open(path, 0);
  ASSERT_TRUE(journal);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "someone else's";
  EXPECT_FALSE((*journal)->waitWritten((*journal)->enqueue("[1]")));
  EXPECT_TRUE((*journal)->broken());
  EXPECT_EQ(slurp(path), "someone else's");
}

// An engine whose scheduler starts nothing (as while it closes), changed through its commands as
// a client would.
class JournalRestart : public ::testing::Test {
 protected:
  // Jobs that were queued load queued again only with "AutoResume" on.
  void SetUp() override {
    reopen();
    act({.Action = "settings", .Limit = 1, .Connections = 64, .AutoResume = true});
  }

  void reopen() {
    e.reset();  // as a crash would leave it: nothing saved on the way out
    e = test::openTestEngine(dir);
    ASSERT_TRUE(e);
    e->closing = true;
  }
  // As the dashboard's handler does: the answer waits until the change is on disk.
  std::string act(const Command& cmd) {
    Result<std::string> r;
    {
      std::lock_guard lk(e->mu);
      r = command(*e, source::dashboard, cmd, "");
    }
    EXPECT_TRUE(awaitSaved(*e));
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : "";
  }
  std::string add(const std::string& url) {
    act({.Action = "add", .URL = url});
    return e->state.Jobs.front()->ID;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const JobPtr& job : e->state.Jobs) out.push_back(job->Name + ":" + job->Status.str());
    return out;
  }
  void saveWhole() {
    std::lock_guard lk(e->mu);
    save(*e);
    ASSERT_EQ(e->storageError, "");
  }
  std::string journal() const { return dir / ".vorn/journal"; }

  TempDir dir;
  std::unique_ptr<Engine> e;
};

TEST_F(JournalRestart, EveryAnsweredChangeIsThereAfterACrash) {
  add("http://example.com/a");
  saveWhole();  // the journal now follows a state.json, as it does after any periodic save
  const std::string b = add("http://example.com/b");
  const std::string c = add("http://example.com/c");
  add("http://example.com/d");
  act({.Action = "pause", .ID = b});
  act({.Action = "remove", .ID = c});
  act({.Action = "settings", .Limit = 2, .Connections = 9, .AutoResume = true, .SignIn = "firefox"});
  EXPECT_EQ(fs::file_size(journal()) > 0, true);
  const std::vector<std::string> before = names();
  const std::string state = encodeState(e->state);

  reopen();
  EXPECT_EQ(names(), before);
  EXPECT_EQ(names(), (std::vector<std::string>{"d:queued", "b:paused", "a:queued"}));
  EXPECT_EQ(e->state.Connections, 9);
  EXPECT_EQ(e->state.SignIn, "firefox");
  EXPECT_EQ(encodeState(e->state), state);

  // The journal goes on where it ended, and a whole save empties it.
  add("http://example.com/e");
  reopen();
  EXPECT_EQ(names().front(), "e:queued");
  saveWhole();
  EXPECT_EQ(fs::file_size(journal()), 0u);
  reopen();
  EXPECT_EQ(names().size(), 4u);
}

TEST_F(JournalRestart, ThereIsAQueueBeforeTheFirstSaveOfState) {
  add("http://example.com/a");
  add("http://example.com/b");
  EXPECT_FALSE(fs::exists(dir / ".vorn/state.json"));
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"b:queued", "a:queued"}));
}

TEST_F(JournalRestart, ATornLastEntryLosesThatChangeAlone) {
  add("http://example.com/a");
  saveWhole();
  add("http://example.com/b");
  const auto whole = fs::file_size(journal());
  add("http://example.com/c");
  const auto longer = fs::file_size(journal());
  e.reset();
  fs::resize_file(journal(), whole + (longer - whole) / 2);
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"b:queued", "a:queued"}));
  EXPECT_EQ(fs::file_size(journal()), whole) << "the torn tail is cut before anything follows it";
  add("http://example.com/d");
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"d:queued", "b:queued", "a:queued"}));
}

TEST_F(JournalRestart, ADamagedMiddleKeepsTheChangesAroundItAndTheFile) {
  saveWhole();
  add("http://example.com/a");
  const auto first = fs::file_size(journal());
  add("http://example.com/b");
  add("http://example.com/c");
  e.reset();
  {
    std::fstream f(journal(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(first + 20));
    f.put('#');
  }
  const std::string damaged = slurp(journal());
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"c:queued", "a:queued"}));
  EXPECT_EQ(slurp(dir / ".vorn/journal.damaged"), damaged);
  EXPECT_EQ(fs::file_size(journal()), 0u) << "what was read is saved whole at once";
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"c:queued", "a:queued"}));
}

// A crash after a save wrote the new state.json but before it emptied the journal: the journal
// follows the state before, and its changes must not take back what came after them.
TEST_F(JournalRestart, AJournalOfTheStateBeforeIsNotReplayed) {
  saveWhole();
  const std::string a = add("http://example.com/a");
  add("http://example.com/b");
  const std::string old = slurp(journal());
  fs::create_hard_link(dir / ".vorn/journal.base", dir / "base-before");
  {
    std::lock_guard lk(e->mu);
    for (const JobPtr& job : e->state.Jobs)
      if (job->ID == a) job->Status = status::failed;  // a change that only a whole save records
  }
  saveWhole();
  e.reset();
  // What the disk holds when the crash came after the new state.json took its place.
  std::ofstream(journal(), std::ios::binary | std::ios::trunc) << old;
  fs::remove(dir / ".vorn/journal.base");
  fs::create_hard_link(dir / "base-before", dir / ".vorn/journal.base");
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"b:queued", "a:failed"}));
  EXPECT_EQ(fs::file_size(journal()), 0u);
}

// state.bak is the state.json before the last save, without the journal that followed it.
TEST_F(JournalRestart, TheBackupTakenBackByHandLoadsAsItIs) {
  add("http://example.com/a");
  saveWhole();
  add("http://example.com/b");
  saveWhole();
  add("http://example.com/c");
  e.reset();
  fs::rename(dir / ".vorn/state.bak", dir / ".vorn/state.json");
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"a:queued"}));
  add("http://example.com/d");
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"d:queued", "a:queued"}));
}

// A save whose replace failed leaves its whole state; start-up takes it, and the journal that
// follows it.
TEST_F(JournalRestart, TheJournalFollowsAStateThatCouldNotTakeStateJsonsPlace) {
  add("http://example.com/a");
  fs::create_directory(dir / ".vorn/state.json");  // no file can replace a folder
  {
    std::lock_guard lk(e->mu);
    save(*e);
    ASSERT_NE(e->pendingState, "");
  }
  add("http://example.com/b");  // saved whole while the last save failed
  e.reset();
  fs::remove(dir / ".vorn/state.json");
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"b:queued", "a:queued"}));
  add("http://example.com/c");
  reopen();
  EXPECT_EQ(names(), (std::vector<std::string>{"c:queued", "b:queued", "a:queued"}));
}

TEST_F(JournalRestart, AJournalAsLargeAsTheStateIsFolded) {
  saveWhole();
  add("http://example.com/a");
  {
    std::lock_guard lk(e->mu);
    e->foldAt = static_cast<std::int64_t>(fs::file_size(journal()));
  }
  add("http://example.com/b");
  EXPECT_EQ(fs::file_size(journal()), 0u);
  EXPECT_EQ(test::savedText(*e), encodeState(e->state));
}

}  // namespace
}  // namespace marvolin
