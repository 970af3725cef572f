#include "transfer/place.h"

#include <vector>

#include "platform/file.h"
#include "platform/placed_mode.h"
#include "transfer/input_file.h"

namespace marvolin {

namespace {

constexpr std::size_t kCopyPiece = 1048576;

const Error& existsKind() {
  static const Error kind("file exists");
  return kind;
}

// A failed link or exclusive create whose destination is there now failed because it was there:
// whoever made it first owns the name.
Error judged(const Error& err, const std::string& destination) {
  return exists(destination) ? Error::wrap(err.text(), existsKind()) : err;
}

Result<> copyInto(const Context& ctx, InputFile& in, OutputFile& out) {
  std::vector<char> buf(kCopyPiece);
  std::int64_t offset = 0;
  for (;;) {
    if (ctx.stopped()) return fail(ctx.reason());
    auto n = in.read(buf.data(), buf.size());
    if (!n) return fail(n.error());
    if (*n == 0) return out.flush();
    if (auto w = out.writeAt(offset, std::string_view(buf.data(), *n)); !w) return w;
    offset += static_cast<std::int64_t>(*n);
  }
}

// The placed file is in the download folder: readable as the user's other files are. A file system
// without modes refuses the change, which leaves the file as it is and the placement done.
void share(const std::string& destination) { givePlacedMode(destination); }

}  // namespace

bool alreadyExists(const Error& err) { return is(err, existsKind()); }

Result<> placeByLink(const std::string& source, const std::string& destination) {
  auto linked = hardLink(source, destination);
  if (!linked) return fail(judged(linked.error(), destination));
  share(destination);
  return {};
}

Result<> place(const Context& ctx, const std::string& source, const std::string& destination) {
  if (auto linked = placeByLink(source, destination); linked || alreadyExists(linked.error())) return linked;

  auto in = InputFile::open(source);
  if (!in) return fail(in.error());
  auto out = OutputFile::createExclusive(destination);
  if (!out) return fail(judged(out.error(), destination));
  Result<> copied = copyInto(ctx, *in, **out);
  Result<> closed = (*out)->close();
  if (!copied || !closed) {
    removeFile(destination);
    return copied ? closed : copied;
  }
  in->close();  // read-only: nothing to lose
  share(destination);
  return {};
}

}  // namespace marvolin
