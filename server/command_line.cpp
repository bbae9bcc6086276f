/*
 * Compares a sole argument with two fixed words, and its result tells the caller either to exit
 * with that status or to go on starting.
 */
#include "server/command_line.h"

#include <cstring>

namespace {
constexpr const char* kHelp =
    "usage: shelfd [--help | --version]\n"
    "\n"
    "The bookmarks server for the browser: listens on 127.0.0.1 port 12345,\n"
    "keeps the bookmarks in ~/.morvu/bm.txt (the previous generation in\n"
    "~/.morvu/bm.txt.bak) and serves only processes of its own user. It takes\n"
    "no options: the browser starts it without arguments, and any arguments\n"
    "other than these two alone are ignored. Once it is ready it prints\n"
    "\"shelfd: accepting connections...\".\n"
    "\n"
    "exit status: 1 after a fatal error (also when a browser closes a\n"
    "connection the server kept open), 2 after SIGINT, 15 after SIGTERM;\n"
    "0 only after --help or --version.\n"
    "\n"
    "See shelfd(1), and shelfctl(1) for the command-line client.\n";
}  // namespace

int answer_command_line(int argc, char** argv, FILE* out) {
  // argc counts the program name too, so "--help x" gives 3 and the server starts.
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, out);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs("shelfd " SHELFD_VERSION "\n", out);
  } else {
    return -1;
  }
  // Output may sit in the stdio buffer until the flush, so a failed write can surface only here;
  // ferror also catches one from the fputs above.
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
