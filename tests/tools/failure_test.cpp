// shelfctl's one line for a failure: what could not be done, where, and why.
#include "tools/shelfctl/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The step in brackets, such as [open], appears in none of the expected lines. A missing part
// takes its separator with it: without a path the reason follows the action, an empty action
// leaves the reason alone, and a default status leaves the action alone.
TEST(ShelfctlLine, PutsTheActionThePathAndTheReasonInOneLine) {
  struct Case {
    const char* action;
    StepStatus status;
    const char* line;
  };
  const Case cases[] = {
      {"cannot read", step_error("[open]", ENOENT, "/h/bm.txt"),
       "shelfctl: cannot read /h/bm.txt: No such file or directory\n"},
      {"cannot read", step_refused("[read]", "not a regular file", "/h/fifo"),
       "shelfctl: cannot read /h/fifo: not a regular file\n"},
      {"cannot send this request", step_refused("[request]", "the tag is too long"),
       "shelfctl: cannot send this request: the tag is too long\n"},
      {"", step_refused("[exchange]", "no server listens"), "shelfctl: no server listens\n"},
      {"cannot lock /h/bm.txt", step_error("[flock]", EWOULDBLOCK),
       "shelfctl: cannot lock /h/bm.txt: Resource temporarily unavailable\n"},
      {"merge: kept mine", {}, "shelfctl: merge: kept mine\n"},
  };
  // command_failed must append the same text that shelfctl_line returns. The CommandIo is new for
  // each case, so err can be compared whole.
  for (const Case& c : cases) {
    EXPECT_EQ(shelfctl_line(c.action, c.status), c.line);
    CommandIo io;
    EXPECT_EQ(command_failed(io, c.action, c.status), kExitFailed);
    EXPECT_EQ(io.err, c.line);
  }
}

}  // namespace
