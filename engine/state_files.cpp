#include "engine/state_files.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/path.h"
#include "platform/tree.h"

namespace marvolin {

namespace {

constexpr std::string_view tempPrefix = "state.tmp-";
constexpr std::string_view oldTempName = "state.tmp";

bool isTempName(std::string_view name) { return name == oldTempName || name.starts_with(tempPrefix); }

// Keeps the state.json about to be replaced as the backup. Without a state.json (the first save)
// there is nothing to keep, and the backup of an earlier life of the folder stays. Where the file
// system has no hard links there is no backup; the save goes on all the same.
void keepPrevious(const std::string& workDir) {
  const std::string current = stateFile(workDir), backup = stateBackup(workDir);
  if (!plainFileSize(current)) return;
  (void)removeFile(backup);
  (void)hardLink(current, backup);
}

Result<> putInPlace(const std::string& workDir, const std::string& temp) {
  keepPrevious(workDir);
  return renameReplace(temp, stateFile(workDir));
}

}  // namespace

std::string stateFile(const std::string& workDir) { return joinPath(workDir, "state.json"); }
std::string stateBackup(const std::string& workDir) { return joinPath(workDir, "state.bak"); }

Result<> replaceState(const std::string& workDir, const std::function<Result<>(const PieceSink&)>& produce,
                      std::string& pending) {
  auto temp = createTempFile(workDir, tempPrefix);
  if (!temp) return fail(temp.error());
  if (auto r = writeFileInPieces(*temp, 0600, produce); !r) {
    (void)removeFile(*temp);  // not a whole document: of no use to anyone
    return r;
  }
  auto placed = putInPlace(workDir, *temp);
  if (!pending.empty()) (void)removeFile(pending);  // this save's file is newer either way
  // Kept when the replace failed: whole and newer than state.json, it is what start-up should take
  // if no later save gets through.
  pending = placed ? "" : *temp;
  return placed;
}

LeftoverStates findLeftoverStates(const std::string& workDir) {
  std::vector<std::pair<std::int64_t, std::string>> found;
  if (auto listed = listFolder(workDir))
    for (const TreeEntry& entry : *listed)
      if (entry.kind == EntryKind::file && isTempName(entry.relative))
        if (auto written = lastWriteTime(entry.path)) found.emplace_back(*written, entry.path);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // A file written in the same instant as state.json may be the older one: state.json wins the tie.
  const std::optional<std::int64_t> current = lastWriteTime(stateFile(workDir));
  LeftoverStates left;
  for (auto& [written, path] : found)
    (!current || written > *current ? left.newer : left.older).push_back(path);
  return left;
}

bool adoptLeftoverState(const std::string& workDir, const std::string& temp) {
  return putInPlace(workDir, temp).has_value();
}

}  // namespace marvolin
