#include "api/file_routes.h"

#include <optional>
#include <utility>

#include "api/file_response.h"
#include "api/form.h"
#include "base/utf8.h"
#include "model/format_chars.h"
#include "model/sentences.h"
#include "platform/reading.h"

namespace marvolin {

namespace {

constexpr std::string_view filePrefix = "/api/file/";

// The first finished job with this ID (and owner, when one is given), in queue order.
JobPtr finishedJob(const Engine& e, const std::string& id, const std::string& owner) {
  for (const auto& job : e.state.Jobs)
    if (job->ID == id && job->Status == status::finished && (owner.empty() || job->Owner == owner))
      return job;
  return nullptr;
}

// The job's placed file, open for reading, when it is a regular file (a link does not count) of
// exactly the size the job placed. The answer streams from this very descriptor, so the bytes
// sent are those of the file checked here even if the path is replaced once the lock is gone.
std::optional<FileFacts> placedFile(const Engine& e, const Job& job) {
  std::string path = e.placedPath(job);
  auto plain = openPlainForReading(path);
  if (!plain) return std::nullopt;
  FileHandle file(plain->fd);
  if (plain->size != job.Size) return std::nullopt;
  return FileFacts{std::move(file), plain->size, plain->modified};
}

// Letters, marks, numbers, punctuation, symbols and the ASCII space: not control, format,
// separator (other than the space) or private-use characters.
bool printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || isFormatChar(c)) return false;
  if (c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
      c == 0x205f || c == 0x3000)
    return false;
  return !((c >= 0xe000 && c <= 0xf8ff) || c >= 0xf0000 || c == 0xfffe || c == 0xffff);
}

void appendEscape(std::string& out, char prefix, std::uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('\\');
  out.push_back(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(hex[(value >> shift) & 15]);
}

// `name` in double quotes with backslash escapes for quotes, backslashes and every character
// that is not printable; printable letters beyond ASCII stay as they are.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size();) {
    std::size_t at = i;
    char32_t c = decodeUtf8(name, i);
    if (c == replacementChar && i == at + 1 && static_cast<unsigned char>(name[at]) >= 0x80) {
      appendEscape(out, 'x', static_cast<unsigned char>(name[at]), 2);  // a stray byte
      continue;
    }
    static constexpr std::string_view shortForms = "\a\b\f\n\r\t\v", letters = "abfnrtv";
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (auto k = shortForms.find(static_cast<char>(c)); c < 0x80 && k != std::string_view::npos) {
      out.push_back('\\');
      out.push_back(letters[k]);
    } else if (printable(c)) {
      out.append(name.substr(at, i - at));
    } else if (c < 0x80) {
      appendEscape(out, 'x', c, 2);
    } else {
      c < 0x10000 ? appendEscape(out, 'u', c, 4) : appendEscape(out, 'U', c, 8);
    }
  }
  return out + "\"";
}

void setDownloadHeaders(HttpResponse& res, const Job& job) {
  res.set("Content-Type", "application/octet-stream");
  res.set("Content-Disposition", "attachment; filename=" + quoted(job.Name));
}

}  // namespace

void saveFile(const Engine& e, const HttpRequest& req, HttpResponse& res) {
  JobPtr job = finishedJob(e, formValue(req, "id"), "");
  auto file = job ? placedFile(e, *job) : std::nullopt;
  if (!file) return res.text(404, sentence::fileGone);
  setDownloadHeaders(res, *job);
  res.status = 200;
  res.set("Content-Length", std::to_string(file->size));
  res.file = std::move(file->file);
  res.fileOffset = 0;
  res.fileLength = file->size;
}

void sendFile(const Engine& e, const HttpRequest& req, HttpResponse& res, const std::string& owner) {
  std::string id = req.path.substr(std::min(req.path.size(), filePrefix.size()));
  JobPtr job = finishedJob(e, id, owner);
  auto file = job ? placedFile(e, *job) : std::nullopt;
  if (!file) return res.text(404, sentence::fileGoneOnServer);
  setDownloadHeaders(res, *job);
  res.set("Cache-Control", "no-store");
  serveContent(req, res, std::move(*file));
}

}  // namespace marvolin
