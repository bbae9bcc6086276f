// shelfd's command line: --help and --version answer and exit 0 without
// starting; with anything else it starts as the browser starts it.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "server_process.h"

namespace {

TEST(ShelfdCommandLineE2e, HelpAndVersionPrintAndExitWithoutStarting) {
  struct Case {
    const char* arg;
    const char* begins;
  };
  for (const Case c : {Case{"--help", "usage: shelfd"}, Case{"--version", "shelfd "}}) {
    SCOPED_TRACE(c.arg);
    // The bookmarks file would be converted and the marker made by a start.
    e2e::ServerOptions options;
    options.args = {c.arg};
    options.files = {{".morvu/bookmarks.html", "<li><A HREF=\"http://old.example/\">Old</A>\n"}};
    e2e::ServerProcess server(options);
    server.spawn();
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_EQ(server.stdout_text().rfind(c.begins, 0), 0u) << server.stdout_text();
    EXPECT_TRUE(server.stdout_text().ends_with("\n"));
    EXPECT_EQ(server.stderr_text(), "");
    struct stat st {};
    EXPECT_NE(stat(e2e::marker_path().c_str(), &st), 0);
    EXPECT_NE(stat(server.home_path(".morvu/bm.txt").c_str(), &st), 0);
  }
}

TEST(ShelfdCommandLineE2e, AnyOtherArgumentsStartTheServerAsWithNone) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"-h"}, {"--bogus"}, {"--help", "extra"}, {"--version", "--help"}, {"page"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    e2e::ServerOptions options;
    options.args = args;
    e2e::ServerProcess server(options);
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.stdout_text(), "shelfd: accepting connections...\n");
    EXPECT_EQ(e2e::exchange("<vyr cmd='add_bookmark' url='http://x.example/' title='X'>"),
              "<vyr cmd='send_status_message' msg='Added bookmark!'>");
    EXPECT_EQ(server.stop(SIGTERM), 15);
  }
}

}  // namespace
