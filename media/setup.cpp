#include "media/setup.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "media/setup_apt.h"
#include "media/setup_packages.h"
#include "media/tool_options.h"
#include "media/tools.h"
#include "model/sentences.h"
#include "platform/packages.h"
#include "platform/process.h"
#include "platform/system.h"

namespace marvolin {

namespace {

// A package manager that hangs (a prompt nobody answers) is given up on after this long.
constexpr auto installLimit = std::chrono::minutes(30);

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::string Installer::install(const std::function<void(const std::string& tool)>& progress) const {
  std::vector<std::string> failed;
  bool refreshed = false;
  for (const auto& tool : setupTools()) {
    if (!toolMissing(tool, manager, has)) continue;
    auto command = installCommand(*this, tool);
    if (!command) return sentence::noPackageManager;
    progress(tool);
    if (!refreshed) refreshPackageLists(*this);
    refreshed = true;
    preferNewestRelease(*this, tool, *command);
    // Its own limit only: neither a request nor the shutdown ends an installation half-way.
    auto ran = run(Context().childWithTimeout(installLimit), command->program, command->args);
    if (!ran && toolMissing(tool, manager, has)) failed.push_back(tool);
  }
  if (!failed.empty())
    return manager + " could not finish installing " + joined(failed) +
           ". Check your connection and permissions, or run the included Video-tools installer to see the full "
           "output.";
  for (const auto& tool : setupTools()) {
    if (toolMissing(tool, manager, has)) return sentence::setupIncomplete;
  }
  return "";
}

Installer packageManager(bool remote) {
  Installer installer{.has = installed, .run = runPackage, .ask = askPackages};
  if (remote) return installer;
  PackageManager found = findPackageManager();
  installer.manager = found.name;
  installer.path = found.path;
  installer.admin = runsAsAdministrator();
  return installer;
}

Result<> runPackage(const Context& ctx, const std::string& program, const std::vector<std::string>& args) {
  auto home = homeDir();
  ProcessLaunch launch{program, args, home ? *home : std::string(), ProcessStreams::console};
  launch.drainLimit = std::chrono::seconds(5);
  auto ran = runProcess(ctx, launch);
  if (!ran) return fail(ran.error());
  if (ctx.stopped()) return fail(ctx.reason());
  if (!ran->success()) return fail(program + " ended with exit status " + std::to_string(ran->status) + ".");
  return {};
}

Result<std::string> askPackages(const Context& ctx, const std::string& program, const std::vector<std::string>& args) {
  std::string out;
  auto ran = runProcess(
      ctx, ProcessLaunch{program, args, "", ProcessStreams::apart},
      [&](std::string_view line) { out.append(line).append("\n"); }, [](std::string_view) {});
  if (!ran) return fail(ran.error());
  if (ctx.stopped()) return fail(ctx.reason());
  if (!ran->success()) return fail(program + " ended with exit status " + std::to_string(ran->status) + ".");
  return out;
}

Result<> startSetup(MediaHost& e, const Installer& installer) {
  if (e.remote || e.closing || installer.path.empty() || installer.manager.empty())
    return fail(sentence::videoSetupUnavailable);
  if (!e.setup) e.setup = std::make_shared<SetupState>();
  if (e.setup->Running) return fail(sentence::videoSetupRunning);
  *e.setup = SetupState{installer.manager, true, "", ""};
  // The engine lives until the process ends, and the shutdown neither waits for this task nor
  // stops it.
  std::thread([&e, installer] {
    std::string outcome = installer.install([&e](const std::string& tool) {
      std::lock_guard lk(e.mu);
      e.setup->Current = tool;
    });
    forgetToolOptions();  // the media tool may have been put in place of another release
    std::lock_guard lk(e.mu);
    *e.setup = SetupState{installer.manager, false, "", outcome};
  }).detach();
  return {};
}

}  // namespace marvolin
