// marvolin-test-origin: the test origin as a program, for end-to-end tests, dashboard tests and
// benchmarks. Prints "http://127.0.0.1:PORT" on one line, then serves until SIGINT or SIGTERM.
//
//   marvolin-test-origin [--port N] [--bind IPV4] --route PATH (--body TEXT | --file FILE | --size N) [switches]...
//
// Switches apply to the route named last: --no-ranges, --validator strong|weak|last-modified|none,
// --etag T, --last-modified T, --type T, --disposition T, --throttle BYTES_PER_S (each answer),
// --pace BYTES_PER_S (each connection, no burst),
// --change-tag-after N, --full-after N, --reset-after N, --stall-after N, --fault-times N,
// --busy CODE, --busy-times N, --retry-after T, --redirect URL, --short-by N.
// --chain PATH N TARGET adds a chain of N redirects PATH/N -> ... -> PATH/1 -> TARGET.
// GET /_stats answers the request count of every route as JSON.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/origin.h"

using marvolin::test::Origin;
using marvolin::test::Route;
using marvolin::test::Validator;

namespace {

// Deterministic filler content, so that a downloaded copy can be compared without the original.
std::string generated(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x);
  }
  return out;
}

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "marvolin-test-origin: %s\n", why.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int port = 0;
  std::string bind = "127.0.0.1";
  std::vector<std::pair<std::string, Route>> routes;
  struct Chain {
    std::string prefix;
    int hops;
    std::string target;
  };
  std::vector<Chain> chains;
  auto last = [&]() -> Route& {
    if (routes.empty()) usage("a switch came before --route");
    return routes.back().second;
  };
  std::size_t i = 0;
  auto value = [&]() -> std::string {
    if (i + 1 >= args.size()) usage(args[i] + " needs a value");
    return args[++i];
  };
  auto number = [&]() { return std::stoll(value()); };
  const std::map<std::string, std::function<void()>> switches = {
      {"--port", [&] { port = static_cast<int>(number()); }},
      {"--bind", [&] { bind = value(); }},
      {"--route", [&] { routes.push_back({value(), Route{}}); }},
      {"--body", [&] { last().body = value(); }},
      {"--file", [&] { last().file = value(); }},
      {"--size", [&] { last().body = generated(static_cast<std::size_t>(number())); }},
      {"--no-ranges", [&] { last().ranges = false; }},
      {"--validator",
       [&] {
         static const std::map<std::string, Validator> kinds = {{"strong", Validator::strong},
                                                                {"weak", Validator::weak},
                                                                {"last-modified", Validator::lastModified},
                                                                {"none", Validator::none}};
         auto it = kinds.find(value());
         if (it == kinds.end()) usage("unknown validator " + args[i]);
         last().validator = it->second;
       }},
      {"--etag", [&] { last().etag = value(); }},
      {"--last-modified", [&] { last().lastModified = value(); }},
      {"--type", [&] { last().contentType = value(); }},
      {"--disposition", [&] { last().disposition = value(); }},
      {"--throttle", [&] { last().throttle = number(); }},
      {"--pace", [&] { last().pace = number(); }},
      {"--change-tag-after", [&] { last().changeTagAfter = number(); }},
      {"--full-after", [&] { last().fullAfter = static_cast<int>(number()); }},
      {"--reset-after", [&] { last().resetAfter = number(); }},
      {"--stall-after", [&] { last().stallAfter = number(); }},
      {"--fault-times", [&] { last().faultTimes = static_cast<int>(number()); }},
      {"--busy", [&] { last().busy = static_cast<int>(number()); }},
      {"--busy-times", [&] { last().busyTimes = static_cast<int>(number()); }},
      {"--retry-after", [&] { last().retryAfter = value(); }},
      {"--redirect", [&] { last().location = value(); }},
      {"--short-by", [&] { last().shortBy = number(); }},
      {"--chain",
       [&] {
         Chain c;
         c.prefix = value();
         c.hops = static_cast<int>(number());
         c.target = value();
         chains.push_back(c);
       }},
  };
  try {
    for (; i < args.size(); ++i) {
      auto it = switches.find(args[i]);
      if (it == switches.end()) usage("unknown switch " + args[i]);
      it->second();
    }
  } catch (const std::exception& e) {
    usage(std::string("bad number: ") + e.what());
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before the server's threads inherit it

  try {
    Origin origin(port, bind);
    for (auto& [path, route] : routes) origin.serve(path, std::move(route));
    for (const auto& c : chains) origin.redirectChain(c.prefix, c.hops, c.target);
    std::printf("%s\n", origin.url("").c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stopSignals, &sig);
  } catch (const std::exception& e) {
    usage(e.what());
  }
  return 0;
}
