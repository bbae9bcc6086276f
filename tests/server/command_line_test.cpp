// What shelfd answers on its command line without starting, and that a
// text it could not write is not reported as success.
#include "server/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The strings are taken by value so that argv can point at writable characters that live until the
// call returns. The closing null pointer follows C's rule for argv and is not counted in argc.
int answer(std::vector<std::string> args, FILE* out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return answer_command_line(static_cast<int>(args.size()), argv.data(), out);
}

TEST(ShelfdCommandLine, OnlyHelpOrVersionAloneIsAnswered) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"shelfd"}, -1},
      {{"shelfd", "--help"}, 0},
      {{"shelfd", "--version"}, 0},
      {{"shelfd", "-h"}, -1},
      {{"shelfd", "--help", "x"}, -1},
      {{"shelfd", "--versions"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(answer(c.args, out), c.status);
    // A stream position above zero means text was written, so a command line answered with -1 must
    // leave the stream untouched.
    EXPECT_EQ(ftell(out) > 0, c.status == 0);
    fclose(out);
  }
}

TEST(ShelfdCommandLine, AnAnswerThatCannotBeWrittenFails) {
  FILE* full = fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  // Opening /dev/full works but writing to it fails, and stdio may not notice until it flushes its
  // buffer.
  EXPECT_EQ(answer({"shelfd", "--help"}, full), 1);
  fclose(full);
}

}  // namespace
