#include "app/options.h"

#include <charconv>

namespace marvolin {

namespace {

enum class Kind { text, number, onOff };

struct OptionInfo {
  const char* name;
  Kind kind;
  const char* help;
};

constexpr OptionInfo knownOptions[] = {
    {"dir", Kind::text, "Download directory"},
    {"port", Kind::number, "Local dashboard port"},
    {"server", Kind::onOff, "Run headless on loopback, accessible by SSH tunnel"},
    {"embedded", Kind::onOff, "Stop when desktop window exits"},
    {"lan", Kind::onOff, "Accept the Marvolin phone app from other devices on the network"},
    {"service", Kind::onOff,
     "Run as the server behind the Marvolin phone app. Listens on every interface, each phone registers "
     "itself and sees only its own transfers"},
};

std::string usage(const std::string& defaultDir) {
  std::string out = "Usage: marvolin [options]\n";
  for (const OptionInfo& s : knownOptions) {
    std::string head = std::string("  -") + s.name +
                       (s.kind == Kind::text     ? " text"
                        : s.kind == Kind::number ? " number"
                                                 : "");
    out += head + std::string(head.size() < 18 ? 18 - head.size() : 1, ' ') + s.help;
    if (s.kind == Kind::text) out += " (default \"" + defaultDir + "\")";
    if (s.kind == Kind::number) out += " (default 17839)";
    out += "\n";
  }
  return out;
}

const OptionInfo* findOption(std::string_view name) {
  for (const OptionInfo& s : knownOptions)
    if (name == s.name) return &s;
  return nullptr;
}

// A switch may also be written "-server=true" or "-server=false".
bool parseSwitch(std::string_view text, bool& out) {
  for (std::string_view on : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == on) {
      out = true;
      return true;
    }
  }
  for (std::string_view off : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == off) {
      out = false;
      return true;
    }
  }
  return false;
}

bool parsePort(std::string_view text, int& out) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) return false;
  out = value;
  return true;
}

bool assign(Options& o, const OptionInfo& option, std::string_view value) {
  std::string_view name = option.name;
  if (name == "dir") {
    o.dir = value;
    return true;
  }
  if (name == "port") return parsePort(value, o.port);
  bool& flag = name == "server"     ? o.server
               : name == "embedded" ? o.embedded
               : name == "lan"      ? o.lan
                                    : o.service;
  return parseSwitch(value, flag);
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args, const std::string& defaultDir) {
  ParsedOptions out;
  out.options.dir = defaultDir;
  auto mistake = [&](const std::string& what) {
    out.run = false;
    out.exitCode = 2;
    out.message = what + "\n" + usage(defaultDir);
    return out;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {
      if (i + 1 < args.size()) return mistake("unexpected argument: " + args[i + 1]);
      break;
    }
    std::size_t dashes = arg.starts_with("--") ? 2 : arg.starts_with("-") ? 1 : 0;
    std::string_view body = arg.substr(dashes);
    if (dashes == 0 || body.empty() || body.starts_with('-') || body.starts_with('='))
      return mistake("unexpected argument: " + args[i]);
    std::size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    if (name == "help" || name == "h") {
      out.run = false;
      out.message = usage(defaultDir);
      return out;
    }
    const OptionInfo* option = findOption(name);
    if (!option) return mistake("unknown option: -" + std::string(name));
    std::string value;
    if (eq != std::string_view::npos) {
      value = body.substr(eq + 1);
    } else if (option->kind == Kind::onOff) {
      value = "true";
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return mistake("option needs a value: -" + std::string(name));
    }
    if (!assign(out.options, *option, value))
      return mistake("invalid value \"" + value + "\" for -" + std::string(name));
  }
  return out;
}

}  // namespace marvolin
