// The command line: six options, each written with one or two dashes; text and number options
// take their value after a blank or after "=", switches are on when named.
#pragma once

#include <string>
#include <vector>

namespace marvolin {

struct Options {
  std::string dir;   // download folder
  int port = 17839;  // dashboard port
  bool server = false;
  bool embedded = false;
  bool lan = false;
  bool service = false;
};

// What the command line asks for: a run with `options`, or an exit with `exitCode` after printing
// `message` (help to standard output, a mistake with the list of options to standard error).
struct ParsedOptions {
  Options options;
  bool run = true;
  int exitCode = 0;  // 0 after help, 2 for an unknown option or a bad value
  std::string message;
};

// `args` are the arguments after the program's name; `defaultDir` is the default of `dir`.
ParsedOptions parseOptions(const std::vector<std::string>& args, const std::string& defaultDir);

}  // namespace marvolin
