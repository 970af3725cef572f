#include "transfer/finish.h"

#include <optional>

#include "model/names.h"
#include "model/sentences.h"
#include "platform/file.h"
#include "platform/internet_mark.h"
#include "platform/path.h"
#include "transfer/digest.h"
#include "transfer/input_file.h"
#include "transfer/place.h"
#include "transfer/zone_identifier.h"
#include "transfer/prefix_hash.h"

namespace marvolin {

namespace {

const char* const kComputing = "Computing SHA-256";
const char* const kSaving = "Saving";

// The copy of the work file that is placed where the work file cannot have a second name in the
// download folder (another volume), staged there under its staged name. Whatever an earlier,
// interrupted attempt staged goes.
Result<std::string> stage(const Context& ctx, const std::string& path, const std::string& folder,
                          const std::string& id) {
  if (!isPlainName(id)) return path;
  std::string staged = joinPath(folder, stagedCopyName(id));
  (void)removeFile(staged);
  if (auto copied = place(ctx, path, staged); !copied) return fail(copied.error());
  return staged;
}

// Places `source` in `folder` by `put` under `name`, or the first free name after it; `placed`
// is the name it took.
template <class Put>
Result<> underFreeName(const std::string& folder, const std::string& name, std::string& placed, Put put) {
  for (int j = 1;; ++j) {
    placed = candidateName(name, j);
    Result<> r = put(joinPath(folder, placed));
    if (r || !alreadyExists(r.error())) return r;
  }
}

}  // namespace

std::string stagedCopyName(const std::string& id) { return ".vorn-" + id; }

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

Result<> finish(TransferHost& e, const Context& ctx, const JobPtr& job, const std::string& path,
                const std::string& name, PrefixHash* early, const Digest* known) {
  std::string folder, expect, id, url, referrer;
  bool hash;
  {
    std::lock_guard lk(e.mu);
    job->Status = status::verifying;
    job->Lanes = 0;
    folder = e.saveDir();
    expect = job->Expect;
    id = job->ID;
    url = job->URL;
    referrer = job->Referer;
    hash = !expect.empty() || !e.state.SkipVerify;
    job->Phase = hash ? kComputing : kSaving;
  }
  if (!makeDirs(folder, 0755)) return fail(sentence::cannotUseFolder);

  auto file = InputFile::open(path);
  if (!file) return fail(file.error());
  Digest digest;
  std::optional<Digest> ready;
  if (hash && (early || known))
    if (auto size = file->size()) {
      if (known && known->bytes == *size) ready = *known;
      else if (early) ready = early->digestOf(ctx, *size);
    }
  if (ready) {
    digest = *ready;
  } else if (hash) {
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
    return fail(sentence::checksumMismatch);
  }

  std::string cleaned = clean(name);
  std::string placed;
  // On the work file's volume a link of its own places it; only where none can be made is a copy
  // staged first (a test link beside it cost two more changes of the download folder a job).
  Result<> outcome =
      underFreeName(folder, cleaned, placed, [&](const std::string& to) { return placeByLink(path, to); });
  if (!outcome) {
    auto source = stage(ctx, path, folder, id);
    outcome = source ? underFreeName(folder, cleaned, placed,
                                     [&](const std::string& to) { return place(ctx, *source, to); })
                     : fail(source.error());
    if (!outcome && source && *source != path) (void)removeFile(*source);
  }
  if (!outcome) {
    if (ctx.stopped()) return fail(ctx.reason());
    return fail(Error::wrap(std::string(sentence::cannotSaveToFolder) + " " + outcome.error().text(),
                            outcome.error()));
  }

  // From the internet, as a browser would have marked it. A volume without alternate streams
  // keeps the file unmarked: the download is no less complete for it.
  (void)markFromInternet(joinPath(folder, placed), zoneIdentifier(url, referrer));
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
