/*
 * Feeds command lines to parseOptions and checks the resulting options or the refusal, then checks
 * how a tool search path is joined and when a port text replaces a default. Accepted and refused
 * command lines are two tables, and each row runs as a test of its own with the same home folder.
 * Accepted rows compare the option fields; help and refused rows look at the run flag, the exit
 * code and the message.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include "app/startup_env.h"

namespace marvolin {
namespace {

// Given to parseOptions as the default folder, so a row without -dir expects exactly this path
// back.
const std::string home = "/home/u/Downloads/Vorn";

struct GoodCase {
  std::vector<std::string> args;
  Options want;
};

class OptionsTest : public testing::TestWithParam<GoodCase> {};

TEST_P(OptionsTest, ReadsOptionsInEveryForm) {
  ParsedOptions got = parseOptions(GetParam().args, home);
  // A refused command line stops here and prints its message, instead of failing on every field
  // below.
  ASSERT_TRUE(got.run) << got.message;
  const Options& want = GetParam().want;
  EXPECT_EQ(got.options.dir, want.dir);
  EXPECT_EQ(got.options.port, want.port);
  EXPECT_EQ(got.options.server, want.server);
  EXPECT_EQ(got.options.embedded, want.embedded);
  EXPECT_EQ(got.options.lan, want.lan);
  EXPECT_EQ(got.options.service, want.service);
}

// Fields a row does not name keep the defaults of Options, so each row also checks that nothing
// else was switched on. An empty value counts as given: "-dir=" yields "" and not the home folder.
// Port 0 is accepted, and a bare "--" with nothing after it is no error.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest,
    testing::Values(GoodCase{{}, Options{.dir = home}},
                    GoodCase{{"-dir", "/data", "--port", "8080"}, Options{.dir = "/data", .port = 8080}},
                    GoodCase{{"--dir=/a b", "-port=1"}, Options{.dir = "/a b", .port = 1}},
                    GoodCase{{"-dir="}, Options{.dir = ""}},
                    GoodCase{
                        {"-server", "--embedded", "-lan", "--service"},
                        Options{.dir = home, .server = true, .embedded = true, .lan = true, .service = true}},
                    GoodCase{{"-server=false", "-lan=1", "--"}, Options{.dir = home, .lan = true}},
                    GoodCase{{"-port", "0"}, Options{.dir = home, .port = 0}}));

TEST(Options, HelpListsEveryOptionWithItsText) {
  // Help wins over the unknown option that follows it and exits with 0, where "-bogus" alone exits
  // with 2. The list still shows 17839 although "-port 1" came first, so it names the default and
  // not the value just read.
  for (std::string ask : {"-help", "--help", "-h"}) {
    ParsedOptions got = parseOptions({"-port", "1", ask, "-bogus"}, home);
    EXPECT_FALSE(got.run);
    EXPECT_EQ(got.exitCode, 0);
    for (const char* text :
         {"-dir", "Download directory", home.c_str(), "-port", "Local dashboard port", "17839", "-server",
          "Run headless on loopback, accessible by SSH tunnel", "-embedded", "Stop when desktop window exits",
          "-lan", "Accept the Marvolin phone app from other devices on the network", "-service",
          "Run as the server behind the Marvolin phone app. Listens on every interface, each "
          "phone registers itself and sees only its own transfers"})
      EXPECT_NE(got.message.find(text), std::string::npos) << text;
    EXPECT_TRUE(got.message.ends_with("transfers\n")) << "the list ends with a line end";
  }
}

struct BadCase {
  std::vector<std::string> args;
  std::string first;  // the line before the list of options
};

class BadOptionsTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadOptionsTest, EndsWithTheListAndStatus2) {
  ParsedOptions got = parseOptions(GetParam().args, home);
  EXPECT_FALSE(got.run);
  EXPECT_EQ(got.exitCode, 2);
  // The added line end makes this match the whole first line; a longer message with the same
  // beginning fails.
  EXPECT_TRUE(got.message.starts_with(GetParam().first + "\n")) << got.message;
  EXPECT_NE(got.message.find("Local dashboard port"), std::string::npos);
}

// Names are case sensitive, and a message shows the option with one dash however it was typed:
// "--Dir" is reported as "-Dir". 65536 is one above the highest port number. After "--" even a
// plain word is refused.
INSTANTIATE_TEST_SUITE_P(CommandLines, BadOptionsTest,
                         testing::Values(BadCase{{"-bogus"}, "unknown option: -bogus"},
                                         BadCase{{"--Dir", "/x"}, "unknown option: -Dir"},
                                         BadCase{{"-port", "x"}, "invalid value \"x\" for -port"},
                                         BadCase{{"-port=8o"}, "invalid value \"8o\" for -port"},
                                         BadCase{{"-port", "65536"}, "invalid value \"65536\" for -port"},
                                         BadCase{{"-port", "-1"}, "invalid value \"-1\" for -port"},
                                         BadCase{{"-port"}, "option needs a value: -port"},
                                         BadCase{{"-server=maybe"}, "invalid value \"maybe\" for -server"},
                                         BadCase{{"---server"}, "unexpected argument: ---server"},
                                         BadCase{{"-"}, "unexpected argument: -"},
                                         BadCase{{"/some/folder"}, "unexpected argument: /some/folder"},
                                         BadCase{{"--", "x"}, "unexpected argument: x"}));

TEST(SearchPath, PutsToolsFirstAndLinksLast) {
  EXPECT_EQ(extendedSearchPath("/usr/bin:/bin", "/opt/m/tools", "", ':'), "/opt/m/tools:/usr/bin:/bin");
  EXPECT_EQ(extendedSearchPath("C:\\W", "C:\\M\\tools", "C:\\L", ';'), "C:\\M\\tools;C:\\W;C:\\L");
  // In a POSIX search path an empty entry means the current folder, so an empty part must not
  // leave a separator behind.
  EXPECT_EQ(extendedSearchPath("", "/opt/m/tools", "", ':'), "/opt/m/tools");  // no empty entry
  EXPECT_EQ(extendedSearchPath("/bin", "", "", ':'), "/bin");
}

TEST(ServicePort, TakesWholeNumbersAboveZero) {
  EXPECT_EQ(servicePort(17839, "8080"), 8080);
  EXPECT_EQ(servicePort(17839, "0"), 17839);
  EXPECT_EQ(servicePort(17839, "abc"), 17839);
  // The text has to be a number to its last character: "80a" falls back to 17839 and is not read
  // as 80.
  EXPECT_EQ(servicePort(17839, "80a"), 17839);
  EXPECT_EQ(servicePort(17839, "-5"), 17839);
  EXPECT_EQ(servicePort(17839, ""), 17839);
}

}  // namespace
}  // namespace marvolin
