#include "media/tool_options.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "platform/process.h"
#include "platform/programs.h"

namespace marvolin {

namespace {

// Program path -> what it offers. Never destroyed: a question asked in the background may still
// be on its way when the process ends.
struct Answers {
  std::mutex mu;
  std::map<std::string, ToolOptions> byPath;  // guarded by mu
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
  bool versioned = ask(ctx, path, "--version", [&](std::string_view line) {
    if (offered.version.empty()) offered.version = std::string(trimSpace(line));
  });
  if (!helped || !versioned) return {};  // not asked to the end: ask again next time
  std::lock_guard lk(answers().mu);
  answers().byPath[path] = offered;
  return offered;
}

std::string knownToolVersion() {
  std::string path = findProgram("yt-dlp");
  if (path.empty()) return "";
  {
    std::lock_guard lk(answers().mu);
    if (auto it = answers().byPath.find(path); it != answers().byPath.end()) return it->second.version;
  }
  // One question at a time, however often the state is asked for meanwhile.
  if (!askingInBackground.exchange(true)) {
    std::thread([] {
      offeredOptions(Context().childWithTimeout(backgroundLimit));
      askingInBackground = false;
    }).detach();
  }
  return "";
}

void forgetToolOptions() {
  std::lock_guard lk(answers().mu);
  answers().byPath.clear();
}

}  // namespace marvolin
