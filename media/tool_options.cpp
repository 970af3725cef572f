#include "media/tool_options.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.h"
#include "platform/process.h"
#include "platform/programs.h"

namespace marvolin {

namespace {

// Program path -> what it offers, and its release. Never destroyed: a question asked in the
// background may still be on its way when the process ends.
struct Answers {
  std::mutex mu;
  std::map<std::string, ToolOptions> byPath;      // guarded by mu
  std::map<std::string, std::string> versionOf;  // guarded by mu; filled by either question
};
Answers& answers() {
  static auto* all = new Answers;
  return *all;
}

std::atomic<bool> askingInBackground{false};
// A tool that hangs in the background is given up on after this long, and asked again later.
constexpr auto backgroundLimit = std::chrono::seconds(30);

// Runs the program with one argument and hands over its output lines; false unless it ran to a
// clean end.
bool ask(const Context& ctx, const std::string& path, const char* arg, const LineHandler& onLine) {
  auto ran =
      runProcess(ctx, ProcessLaunch{path, {arg}, "", ProcessStreams::apart}, onLine, [](std::string_view) {});
  return ran && ran->success() && !ctx.stopped();
}

// The first line "--version" prints; nothing when the program did not answer to the end.
std::optional<std::string> askVersion(const Context& ctx, const std::string& path) {
  std::string version;
  bool versioned = ask(ctx, path, "--version", [&](std::string_view line) {
    if (version.empty()) version = std::string(trimSpace(line));
  });
  if (!versioned) return std::nullopt;
  return version;
}

void rememberVersion(const std::string& path, const std::string& version) {
  std::lock_guard lk(answers().mu);
  answers().versionOf[path] = version;
}

}  // namespace

ToolOptions offeredOptions(const Context& ctx) {
  std::string path = findProgram("yt-dlp");
  if (path.empty()) return {};
  {
    std::lock_guard lk(answers().mu);
    if (auto it = answers().byPath.find(path); it != answers().byPath.end()) return it->second;
  }
  ToolOptions offered{.jsRuntimes = false, .noPluginDirs = false};
  bool helped = ask(ctx, path, "--help", [&](std::string_view line) {
    if (line.find("--js-runtimes") != std::string_view::npos) offered.jsRuntimes = true;
    if (line.find("--no-plugin-dirs") != std::string_view::npos) offered.noPluginDirs = true;
  });
  auto version = askVersion(ctx, path);
  if (!helped || !version) return {};  // not asked to the end: ask again next time
  offered.version = *version;
  std::lock_guard lk(answers().mu);
  answers().byPath[path] = offered;
  answers().versionOf[path] = offered.version;
  return offered;
}

std::string knownToolVersion() {
  std::string path = findProgram("yt-dlp");
  if (path.empty()) return "";
  {
    std::lock_guard lk(answers().mu);
    if (auto it = answers().versionOf.find(path); it != answers().versionOf.end()) return it->second;
  }
  // One question at a time, however often the state is asked for meanwhile. Only the release: each
  // question starts the tool's interpreter afresh (a tenth of a second of CPU), and the options
  // wait for the first video job, which asks for them itself.
  if (!askingInBackground.exchange(true)) {
    std::thread([path] {
      if (auto version = askVersion(Context().childWithTimeout(backgroundLimit), path))
        rememberVersion(path, *version);
      askingInBackground = false;
    }).detach();
  }
  return "";
}

void forgetToolOptions() {
  std::lock_guard lk(answers().mu);
  answers().byPath.clear();
  answers().versionOf.clear();
}

}  // namespace marvolin
