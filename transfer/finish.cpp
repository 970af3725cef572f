#include "transfer/finish.h"

#include "core/names.h"
#include "platform/file.h"
#include "platform/path.h"
#include "transfer/digest.h"
#include "transfer/input_file.h"
#include "transfer/place.h"

namespace marvolin {

namespace {

const char* const kComputing = "Computing SHA-256";
const char* const kSaving = "Saving";

}  // namespace

std::string candidateName(const std::string& name, int j) {
  if (j == 1) return name;
  // The extension runs from the last dot, looking back no further than a path separator.
  std::size_t dot = std::string::npos;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '/' || name[i] == '\\') break;
    if (name[i] == '.') {
      dot = i;
      break;
    }
  }
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return base + " (" + std::to_string(j) + ")" + ext;
}

Result<> finish(Engine& e, const Context& ctx, const JobPtr& job, const std::string& path,
                const std::string& name) {
  std::string folder, expect;
  bool hash;
  {
    std::lock_guard lk(e.mu);
    job->Status = status::verifying;
    job->Lanes = 0;
    folder = e.saveDir();
    expect = job->Expect;
    hash = !expect.empty() || !e.state.SkipVerify;
    job->Phase = hash ? kComputing : kSaving;
  }
  if (!makeDirs(folder, 0755)) return fail("Cannot use the download folder. Choose another in Settings.");

  auto file = InputFile::open(path);
  if (!file) return fail(file.error());
  Digest digest;
  if (hash) {
    auto d = sha256(ctx, *file);
    if (!d) return fail(d.error());
    digest = *d;
  } else {
    auto size = file->size();
    if (!size) return fail(size.error());
    digest.bytes = *size;
  }
  file->close();

  if (!expect.empty() && digest.hex != expect) {
    removeFile(path);
    std::lock_guard lk(e.mu);
    job->Parts.clear();
    job->Done = 0;
    job->Validator.clear();
    return fail(
        "The file does not match the expected SHA-256 checksum. It was discarded. Check the checksum and the "
        "mirrors, then retry.");
  }

  std::string cleaned = clean(name);
  std::string placed;
  Result<> outcome;
  for (int j = 1;; ++j) {
    placed = candidateName(cleaned, j);
    outcome = place(ctx, path, joinPath(folder, placed));
    if (outcome || !alreadyExists(outcome.error())) break;
  }
  if (!outcome) {
    if (ctx.stopped()) return fail(ctx.reason());
    return fail(Error::wrap(
        "Cannot save to the download folder. Check free space and permissions. " + outcome.error().text(),
        outcome.error()));
  }

  {
    std::lock_guard lk(e.mu);
    job->Name = placed;
    job->Size = digest.bytes;
    job->Done = digest.bytes;
    job->Dir = folder;
    if (hash) job->SHA256 = digest.hex;
  }
  return {};
}

}  // namespace marvolin
