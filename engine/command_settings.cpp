// The "settings" action. Every value is checked before any is taken over, so a refused change
// leaves the settings, the speed limiter and the saved state exactly as they were.
#include <array>
#include <string_view>

#include "base/text.h"
#include "engine/command_actions.h"
#include "engine/store.h"
#include "model/sentences.h"
#include "transfer/http3/quic_pool.h"
#include "transfer/limiter.h"

namespace marvolin {

namespace {

constexpr int lastMinute = 1439;
constexpr std::int64_t minRate = 16384;
constexpr std::array<std::string_view, 9> signInBrowsers = {
    "", "edge", "brave", "opera", "chrome", "safari", "firefox", "vivaldi", "chromium"};

bool minuteOfDay(int m) { return m >= 0 && m <= lastMinute; }

Result<> checkNumbers(const Command& cmd) {
  if (cmd.Limit < 1 || cmd.Limit > 6 || cmd.Connections < 1 || cmd.Connections > 64)
    return fail(sentence::checkConnectionLimits);
  if (cmd.RateLimit < 0 || (cmd.RateLimit > 0 && cmd.RateLimit < minRate))
    return fail(sentence::speedLimitTooLow);
  if (!minuteOfDay(cmd.From) || !minuteOfDay(cmd.Until) || (cmd.Schedule && cmd.From == cmd.Until))
    return fail(sentence::scheduleTimesEqual);
  return {};
}

bool supportedBrowser(std::string_view name) {
  for (auto known : signInBrowsers)
    if (name == known) return true;
  return false;
}

}  // namespace

Result<> applySettings(Engine& e, const Command& cmd) {
  if (auto r = checkNumbers(cmd); !r) return r;
  if (!supportedBrowser(cmd.SignIn)) return fail(sentence::unsupportedSignIn);
  // Resolving the folder creates it, so it comes after every check that only looks at values.
  std::string folder = e.state.Folder;
  if (!trimSpace(cmd.Dir).empty()) {
    auto resolved = resolveFolder(cmd.Dir);
    if (!resolved) return fail(resolved.error());
    folder = *resolved == e.dir ? std::string() : *resolved;
  }
  // The switch comes last among the steps that can fail, so a port in use refuses the whole change.
  if (e.setNetwork)
    if (auto r = e.setNetwork(e, cmd.LAN); !r) return r;

  State& s = e.state;
  s.Folder = std::move(folder);
  s.Limit = cmd.Limit;
  s.Connections = cmd.Connections;
  s.Adaptive = cmd.Adaptive;
  s.RateLimit = cmd.RateLimit;
  s.SkipVerify = cmd.SkipVerify;
  s.AutoResume = cmd.AutoResume;
  s.Schedule = cmd.Schedule;
  s.From = cmd.From;
  s.Until = cmd.Until;
  s.HTTP3 = cmd.HTTP3;
  s.Boost = cmd.Boost;
  s.SignIn = cmd.SignIn;
  s.LAN = cmd.LAN;
  if (e.limiter) e.limiter->set(s.RateLimit);
  if (e.quic) e.quic->setOn(s.HTTP3);
  return {};
}

}  // namespace marvolin
