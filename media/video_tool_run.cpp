#include "media/video_tool_run.h"

#include <mutex>

#include "base/text.h"
#include "media/pacing.h"
#include "media/tool_path.h"
#include "media/video_failure.h"
#include "media/video_progress.h"
#include "model/names.h"
#include "model/sentences.h"
#include "platform/process.h"

namespace marvolin {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What one run keeps of the tool's output: the progress, the last failure and the last path.
struct ToolReading {
  MediaHost& e;
  const JobPtr& job;
  MediaProgress progress;
  Error failure;
  // The tool gave up on a piece of the download after its retries. It says so on a line of its own
  // and then mostly "fragment N not found", but now and then fails over its piece file instead,
  // which names no cause: the lost piece is the cause then.
  bool pieceLost = false;
  std::string output;
  bool sawOutput = false;

  void line(std::string_view raw) {
    std::string_view l = trimSpace(raw);
    if (startsWith(l, "NAME ")) {
      std::string name = clean(lastPrintedElement(l.substr(5)));
      std::lock_guard lk(e.mu);
      job->Name = std::move(name);
    } else if (startsWith(l, "PROG ") || startsWith(l, "PLAN ")) {
      std::lock_guard lk(e.mu);
      progress.update(*job, l);
    } else if (startsWith(l, "ERROR:")) {
      if (toLower(l).find("not a bot") != std::string::npos) noteBlocked(e);
      if (Error message = mediaFailure(l); !message.empty()) failure = std::move(message);
    } else if (startsWith(l, "[download] Got error:") && l.find("Giving up after") != std::string_view::npos) {
      pieceLost = true;
    } else if (startsWith(l, "FILE ")) {
      output = std::string(l.substr(5));
      sawOutput = true;
    }
  }
};

}  // namespace

Result<std::string> runVideoTool(MediaHost& e, const Context& ctx, const JobPtr& job,
                                 const std::string& workDir, const std::vector<std::string>& args) {
  ToolReading reading{e, job};
  auto ran = runProcess(ctx, ProcessLaunch{"yt-dlp", args, workDir},
                        [&](std::string_view line) { reading.line(line); });
  if (ctx.stopped()) return fail(ctx.reason());
  if (!ran) return fail(ran.error());
  if (!reading.sawOutput || !ran->success()) {
    if (!reading.failure.empty()) return fail(reading.failure);
    return fail(reading.pieceLost ? sentence::videoPartMissing : sentence::videoUnavailable);
  }
  return reading.output;
}

}  // namespace marvolin
