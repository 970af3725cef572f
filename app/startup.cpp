#include "app/startup.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/http_server.h"
#include "base/log.h"
#include "app/options.h"
#include "app/startup_env.h"
#include "engine/store.h"
#include "platform/descriptors.h"
#include "platform/desktop.h"
#include "platform/path.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace marvolin {

namespace {

constexpr auto tickPeriod = std::chrono::seconds(1);
constexpr int ticksPerSave = 4;
constexpr auto shutdownLimit = std::chrono::seconds(2);

std::string defaultDir() {
  auto home = homeDir();
  // Without a home folder the default stays relative; openEngine makes it absolute.
  return joinPath(home ? *home : "", "Downloads/Vorn");
}

void print(std::FILE* to, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}

// In embedded mode the desktop window owns the engine: when it closes our standard input, we go.
void watchStandardInput(Engine& e) {
  std::thread([&e] {
    char buf[4096];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    e.shutdown.post();
  }).detach();
}

// Wakes once a second for the tick until a stop request arrives. The first tick and every fourth
// after it save the progress of the jobs that run, so a crash loses at most a few seconds of it,
// and the whole queue while the last save failed, so that the queue on disk catches up once
// space is back.
void runMainLoop(Engine& e, const StartupHooks& hooks) {
  auto next = Clock::now() + tickPeriod;
  for (int tick = 0;; ++tick) {
    if (e.shutdown.takeFor(next - Clock::now())) return;
    next += tickPeriod;
    if (next < Clock::now()) next = Clock::now() + tickPeriod;  // a slow tick skips beats, as a ticker does
    hooks.tick(e);
    if (tick % ticksPerSave == 0) {
      {
        std::lock_guard lk(e.mu);
        saveProgress(e);
      }
      awaitSaved(e);
    }
  }
}

}  // namespace

int runMarvolin(int argc, char** argv, const StartupHooks& hooks) {
  holdStopSignals();  // before any thread: every thread inherits the blocked signals
  raiseDescriptorLimit();
  ParsedOptions parsed = parseOptions(commandLineArguments(argc, argv), defaultDir());
  if (!parsed.run) {
    print(parsed.exitCode == 0 ? stdout : stderr, parsed.message);
    return parsed.exitCode;
  }
  Options opts = parsed.options;
  extendSearchPath();
  if (opts.service) {
    opts.server = true;
    opts.port = servicePort(opts.port, getEnv("PORT"));
  }

  auto server = HttpServer::listen(opts.service ? "0.0.0.0" : "127.0.0.1", opts.port);
  if (!server) fatal("Marvolin can't listen. Check if another copy is running. " + server.error().text());
  auto opened = openEngine(opts.dir);
  if (!opened) fatal(opened.error().text());
  // The engine lives until the process ends: detached threads (signals, standard input, abandoned
  // connections) may still reach it while the process exits.
  static Engine* const engine = opened->release();
  Engine& e = *engine;

  e.port = (*server)->port();  // the port asked for, or the free one the system chose for port 0
  e.addr = "127.0.0.1:" + std::to_string(e.port);
  e.service = opts.service;
  e.devices.appKey = getEnv("MARVOLIN_APP_KEY");
  e.torrents = getEnv("MARVOLIN_TORRENTS") == "1";
  e.setNetwork = hooks.setNetwork;
  e.sweep = hooks.sweep;
  e.queue.schedule = [&e, schedule = hooks.schedule] { schedule(e); };
  if ((e.state.LAN || opts.lan) && e.setNetwork) {
    std::lock_guard lk(e.mu);
    if (auto r = e.setNetwork(e, true); !r) logLine(r.error().text());
  }
  e.remote = opts.server;

  std::unique_ptr<HttpHandler> handler = hooks.handler(e);
  if (opts.service && hooks.markNetwork) handler = hooks.markNetwork(std::move(handler));
  (*server)->start(std::move(handler), [](const Error& err) { fatal(err.text()); });

  std::string address = "http://" + e.addr + "/#" + e.key;
  print(stdout, address + "\n");
  if (opts.embedded) {
    watchStandardInput(e);
  } else if (!e.remote) {
    openInBrowser(address);
  }
  {
    std::lock_guard lk(e.mu);
    hooks.schedule(e);
  }
  watchStopSignals([&e] { e.shutdown.offer(); });
  runMainLoop(e, hooks);

  (*server)->shutdown(shutdownLimit);
  hooks.stop(e);
  return 0;
}

}  // namespace marvolin
