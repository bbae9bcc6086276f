// The command line against a stand-in server: what each command prints for
// each kind of answer, its exit status, and the errors a user sees.
#include "tools/shelfctl/commands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_server.h"

namespace {

// Runs the command line inside the test process and compares its exit status, output and error
// text with what a user should see. Each test goes through `run`, which pairs the arguments with a
// home that does not exist and a port chosen by the test. The port is either a dead one, where
// reaching for the server shows up as a failure, or that of a fake server. `answering` builds such
// a server: it records the request and replies with fixed text, so one run checks both what was
// sent and what was made of the reply.
struct Ran {
  int status;
  CommandIo io;
};

Ran run(const std::vector<std::string>& args, uint16_t port) {
  Ran r{0, {}};
  // The home directory is a path that does not exist, so no bookmarks file of the person running
  // the tests can influence a result.
  ShelfEnv env{posix_file_ops(), "/nonexistent", port};
  r.status = run_shelfctl(args, env, r.io);
  return r;
}

// A stand-in that answers the first read with `answer` and closes; the tag
// it got is kept in `got`.
fake::Server answering(std::string answer, std::string& got) {
  // The handler owns the answer but holds `got` by reference, so the caller's string must outlive
  // the server. The tests declare `got` before `server` for that reason, since locals are
  // destroyed in reverse order. The request is stored before the answer goes out, even when the
  // answer is empty.
  return fake::Server([answer = std::move(answer), &got](int fd) {
    got = fake::read_once(fd);
    fake::send_text(fd, answer);
    return false;
  });
}

TEST(Shelfctl, UsageErrors) {
  // The send of 16385 characters is made of ">" alone, so it cannot be refused for lacking one;
  // its length is what counts. Both import cases with two words fail, with and without --from, and
  // "--timeout" fails for zero, for a word and for a missing value.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"--bogus", "page"},
      {"chat"},
      {"chat", "a", "b"},
      {"add"},
      {"add", "u", "t", "x"},
      {"page", "a", "b"},
      {"modify", "a", "b"},
      {"send"},
      {"--timeout", "0", "page"},
      {"--timeout", "ten", "page"},
      {"--timeout"},
      {"send", std::string(16385, '>')},
      // Refused before connecting: the server would misread it.
      {"add", "http://x/?title=b", "url=a"},
      {"page", ">" + std::string(16384, 'u')},
      // Without a ">" the server takes the text for a browser gone away and ends.
      {"send", "<vyr cmd='chat' msg='Hello'"},
      {"send", ""},
      {"list", "x"},
      {"find"},
      {"find", "--json"},
      {"export", "a", "b"},
      {"import"},
      {"import", "a", "b"},
      {"import", "--from", "netscape"},
      {"import", "--from"},
      {"--from=firefox", "import", "a", "b"},
  };
  fake::DeadPort dead;
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    // The dead port makes the order visible: a command that got as far as connecting would end
    // with kExitFailed, as NoServerSaysSo shows, and not with kExitUsage.
    const Ran r = run(args, dead.port());
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.io.out, "");
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test. The rest of the message is free to change.
    EXPECT_EQ(r.io.err.rfind("shelfctl: ", 0), 0u) << r.io.err;
  }
}

TEST(Shelfctl, HelpNamesEveryCommandAndTheChatCaveat) {
  fake::DeadPort dead;
  for (const char* flag : {"--help", "-h"}) {
    const Ran r = run({flag}, dead.port());
    EXPECT_EQ(r.status, kExitOk);
    // Each fragment is searched for on its own, so the help may be reordered or laid out anew, but
    // a changed synopsis has to be changed here too.
    for (const char* word : {"chat MSG", "add URL [TITLE]", "page [URL]", "modify [QUERY]", "send TAG", "list",
                             "find WORDS...", "export [FILE]", "import FILE", "import --from chromium|firefox",
                             "rm URL...", "rm --section TITLE [--section TITLE]...", "mv URL... --to TITLE", "retitle URL NEW-TITLE",
                             "retitle --section OLD NEW", "add URL [TITLE] --section TITLE",
                             "--version", "exits when the peer closes it", "exit status"}) {
      EXPECT_NE(r.io.out.find(word), std::string::npos) << word;
    }
  }
}

// Each command has help of its own, and takes only its own options.
TEST(Shelfctl, EachCommandHasItsOwnHelpAndOptions) {
  fake::DeadPort dead;
  // The general help is kept for comparison below: a command that fell back to it would still exit
  // with kExitOk.
  const Ran all = run({"--help"}, dead.port());
  struct Case {
    std::vector<std::string> args;
    std::string synopsis;
  };
  // The flag works on either side of the command, as the chat case shows. Commands with two forms,
  // such as rm, must list both, the second aligned under the first.
  const Case helps[] = {
      {{"list", "--help"}, "usage: shelfctl list [--json]\n"},
      {{"import", "-h"}, "usage: shelfctl import FILE [--json] [--any-html]\n"},
      {{"--help", "chat"}, "usage: shelfctl chat MSG [--timeout SECONDS] [--hang-up]\n"},
      {{"restore", "--help"}, "usage: shelfctl restore DATE|bak\n"},
      {{"rm", "--help"}, "usage: shelfctl rm URL... [--all] [--section TITLE]\n       shelfctl rm --section TITLE [--section TITLE]...\n"},
      {{"mv", "-h"}, "usage: shelfctl mv URL... --to TITLE [--all] [--section TITLE]\n"},
      {{"retitle", "--help"},
       "usage: shelfctl retitle URL NEW-TITLE [--all] [--section TITLE]\n       shelfctl retitle --section OLD NEW\n"},
      {{"add", "--help"}, "usage: shelfctl add URL [TITLE] [--timeout SECONDS]\n       shelfctl add URL [TITLE] --section TITLE\n"},
  };
  for (const Case& c : helps) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Ran r = run(c.args, dead.port());
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.io.out.rfind(c.synopsis, 0), 0u) << r.io.out;
    EXPECT_NE(r.io.out, all.io.out);
    EXPECT_NE(r.io.out.find("example:"), std::string::npos) << r.io.out;
  }
  // Most of these options are valid elsewhere: --any-html belongs to import and --hang-up to chat.
  // "--json=yes" gives a value to an option that takes none, and asking for help does not excuse
  // an unknown command.
  const std::vector<std::vector<std::string>> refused = {
      {"nosuch", "--help"}, {"list", "--any-html"}, {"backups", "--from", "firefox"},
      {"export", "--json"}, {"list", "--json=yes"}, {"page", "--hang-up"},
      {"rm", "x", "--to", "A"}, {"retitle", "x", "y", "--json"}, {"mv", "x", "--to", "A", "--timeout", "1"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Ran r = run(args, dead.port());
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.io.out, "");
  }
}

// Help is read on a terminal: no line of it, general or a command's, is
// wider than 80 columns.
TEST(Shelfctl, EveryHelpFitsEightyColumns) {
  fake::DeadPort dead;
  const Ran all = run({"--help"}, dead.port());
  std::vector<std::vector<std::string>> helps = {{"--help"}};
  // The command names are taken from the general help itself, so a newly listed command is
  // measured without an edit here. A line counts when it has two spaces and then a lower-case
  // letter, which passes over option lines. From "  rm URL..." the next space is at 4, so
  // substr(2, 2) gives "rm"; a name with no space after it runs to the end of the line. A command
  // listed on two lines is merely measured twice.
  std::istringstream lines(all.io.out);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 2 && line.starts_with("  ") && line[2] >= 'a' && line[2] <= 'z')
      helps.push_back({line.substr(2, line.find(' ', 2) - 2), "--help"});
  // Guards the scan above: if the layout of the help changed and no line matched, the loop below
  // would check little and still pass.
  ASSERT_GT(helps.size(), 10u);
  for (const auto& args : helps) {
    const Ran r = run(args, dead.port());
    std::istringstream text(r.io.out);
    for (std::string line; std::getline(text, line);)
      EXPECT_LE(line.size(), 80u) << args[0] << ": " << line;
  }
}

TEST(Shelfctl, NoServerSaysSo) {
  fake::DeadPort dead;
  for (const char* command : {"page", "modify"}) {
    // The message is compared up to the colon because the port differs from run to run.
    const Ran r = run({command}, dead.port());
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.io.err.find("no server listens on 127.0.0.1:"), std::string::npos) << r.io.err;
  }
}

TEST(Shelfctl, AddSendsBothValuesQuotedAndPrintsTheMessage) {
  std::string got;
  auto server = answering("<vyr cmd='send_status_message' msg='Added bookmark!'>", got);
  const Ran r = run({"add", "http://x/?q='1'", "Bob's \"page\""}, server.port());
  EXPECT_EQ(r.status, kExitOk) << r.io.err;
  EXPECT_EQ(r.io.out, "Added bookmark!\n");
  // Inside a value both kinds of quote are doubled: Bob's becomes Bob''s and "page" becomes
  // ""page"". The address ends in three quotes, two for its own last one and one that closes the
  // value. The title is sent first although the user types the address first.
  EXPECT_EQ(got, "<vyr cmd='add_bookmark' title='Bob''s \"\"page\"\"' url='http://x/?q=''1'''>");
}

TEST(Shelfctl, VersionNamesTheProgram) {
  fake::DeadPort dead;
  // The page command would fail on a dead port, so kExitOk shows that --version is answered
  // without running the command it stands beside.
  const Ran r = run({"page", "--version"}, dead.port());
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.io.out.rfind("shelfctl ", 0), 0u) << r.io.out;
  EXPECT_TRUE(r.io.out.ends_with("\n")) << r.io.out;
}

// Options may stand anywhere; after "--" everything is the command's words.
TEST(Shelfctl, OptionsBeforeOrAfterTheWords) {
  struct Case {
    std::vector<std::string> args;
    std::string sent;
  };
  // The first three cases must send identical bytes, which shows that neither the option nor its
  // value is counted as a word. After "--" the text "--timeout" becomes the title, and a lone "-"
  // is an ordinary word, not an option.
  const Case cases[] = {
      {{"--timeout", "5", "add", "http://x/", "T"}, "<vyr cmd='add_bookmark' title='T' url='http://x/'>"},
      {{"add", "http://x/", "--timeout=5", "T"}, "<vyr cmd='add_bookmark' title='T' url='http://x/'>"},
      {{"add", "http://x/", "T", "--timeout", "5"}, "<vyr cmd='add_bookmark' title='T' url='http://x/'>"},
      {{"add", "--", "http://x/", "--timeout"}, "<vyr cmd='add_bookmark' title='--timeout' url='http://x/'>"},
      {{"add", "-", "-"}, "<vyr cmd='add_bookmark' title='-' url='-'>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string got;
    auto server = answering("<vyr cmd='send_status_message' msg='Added bookmark!'>", got);
    const Ran r = run(c.args, server.port());
    EXPECT_EQ(r.status, kExitOk) << r.io.err;
    EXPECT_EQ(got, c.sent);
  }
}

TEST(Shelfctl, AddThatCouldNotBeSavedIsARefusal) {
  std::string got;
  auto server = answering("<vyr cmd='send_status_message' msg='Could not save bookmark!'>", got);
  const Ran r = run({"add", "http://x/"}, server.port());
  // The server uses the same tag for success and failure, so the status has to come from the
  // message text. The message goes to the output in both cases; only the status tells a script
  // that nothing was saved.
  EXPECT_EQ(r.status, kExitRefused);
  EXPECT_EQ(r.io.out, "Could not save bookmark!\n");
}

TEST(Shelfctl, AddWithoutTitleSendsAnEmptyOne) {
  std::string got;
  auto server = answering("<vyr cmd='send_status_message' msg='Added bookmark!'>", got);
  EXPECT_EQ(run({"add", "http://x/"}, server.port()).status, kExitOk);
  // The title attribute stays in the tag with an empty value; it is not dropped.
  EXPECT_EQ(got, "<vyr cmd='add_bookmark' title='' url='http://x/'>");
}

TEST(Shelfctl, ModifyPrintsEachKindOfAnswer) {
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string sent_url;
    int status;
    std::string out;
  };
  // A page loses its tag and header up to the blank line, and gains a final line feed only if it
  // lacks one, so the first two cases print the same. A reload prints the address from the answer,
  // without the query that was sent. No argument and an empty one differ: the empty one still adds
  // the "?".
  const Case cases[] = {
      {{"modify"},
       "<vyr cmd='start_send_page' url='vyr:/bm/modify'>Content-type: text/html\n\n<html>m</html>",
       "vyr:/bm/modify", kExitOk, "<html>m</html>\n"},
      {{"modify"},
       "<vyr cmd='start_send_page' url='vyr:/bm/modify'>Content-type: text/html\n\n<html>m</html>\n",
       "vyr:/bm/modify", kExitOk, "<html>m</html>\n"},
      {{"modify", "operation=delete&submit=submit.&url1=on"},
       "<vyr cmd='reload_request' url='vyr:/bm/modify'>", "vyr:/bm/modify?operation=delete&submit=submit.&url1=on",
       kExitOk, "reload vyr:/bm/modify\n"},
      {{"modify", "operation=none&submit=submit."},
       "<vyr cmd='send_status_message' msg='No operation, just do nothing!'>",
       "vyr:/bm/modify?operation=none&submit=submit.", kExitRefused, "No operation, just do nothing!\n"},
      {{"modify", ""}, "<vyr cmd='send_status_message' msg='Sorry, not implemented yet.'>", "vyr:/bm/modify?",
       kExitRefused, "Sorry, not implemented yet.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent_url);
    std::string got;
    auto server = answering(c.answer, got);
    const Ran r = run(c.args, server.port());
    EXPECT_EQ(r.status, c.status) << r.io.err;
    EXPECT_EQ(r.io.out, c.out);
    EXPECT_EQ(got, "<vyr cmd='open_url' url='" + c.sent_url + "'>");
  }
}

TEST(Shelfctl, AnswersThatAreNotWholeFail) {
  struct Case {
    std::vector<std::string> args;
    std::string answer;
    std::string err;
  };
  // Whether an answer is acceptable depends on the command: add takes a status message, while page
  // reports the same kind of tag as unexpected. A page tag with nothing after it counts as cut
  // short, not as an empty page.
  const Case cases[] = {
      {{"page"}, "<vyr cmd='start_send_page' url='vyr:/bm/'>", "cut short: a page started without"},
      {{"add", "u"}, "<vyr cmd='send_status_message' msg='Added", "cut short: a tag without its closing"},
      {{"add", "u"}, "", "closed the connection without an answer"},
      {{"modify", "operation=delete&url1=on"}, "", "closed the connection without an answer"},
      {{"page"}, "<vyr cmd='send_status_message' msg='no'>", "unexpected answer: <vyr cmd='send_status_message'"},
      {{"add", "u"}, "<vyr cmd='send_status_message'>", "the answer has no msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string got;
    auto server = answering(c.answer, got);
    const Ran r = run(c.args, server.port());
    EXPECT_EQ(r.status, kExitFailed);
    // Nothing may reach the output on failure, so a script reading it never takes part of an
    // answer for the whole.
    EXPECT_EQ(r.io.out, "");
    EXPECT_NE(r.io.err.find(c.err), std::string::npos) << r.io.err;
  }
}

TEST(Shelfctl, ResetIsReported) {
  auto server = fake::Server([](int fd) {
    fake::read_once(fd);
    fake::send_text(fd, "<vyr cmd='start_send_page' url='vyr:/bm/'>Content-type: text/html\n\n<ht");
    // The pause gives the client time to read the partial page before the reset, which may
    // otherwise discard data not yet read. The client then fails in the middle of a page, after a
    // good start.
    usleep(50000);
    fake::reset(fd);
    return true;
  });
  const Ran r = run({"page"}, server.port());
  EXPECT_EQ(r.status, kExitFailed);
  // A page normally ends when the connection closes, so the reset is the one sign that this page
  // is incomplete, and the part already received must be held back.
  EXPECT_EQ(r.io.out, "");
  EXPECT_NE(r.io.err.find("reset"), std::string::npos) << r.io.err;
}

TEST(Shelfctl, SendPrintsTheRawAnswerAndStillChecksIt) {
  for (const bool whole : {true, false}) {
    // The whole answer has a header and a body after its tag; the other stops at the tag, as in
    // the cut-short case of AnswersThatAreNotWholeFail. Unlike page, send prints the tag and
    // header too, and prints the incomplete answer as well, leaving the status to tell them apart.
    const std::string answer = whole ? "<vyr cmd='start_send_page' url='u'>Content-type: text/html\n\nX"
                                     : "<vyr cmd='start_send_page' url='u'>";
    std::string got;
    auto server = answering(answer, got);
    const Ran r = run({"send", "<vyr cmd='open_url' url='u'>"}, server.port());
    EXPECT_EQ(got, "<vyr cmd='open_url' url='u'>");
    // Printed as it came, with the line feed that ends every output.
    EXPECT_EQ(r.io.out, answer + "\n");
    EXPECT_EQ(r.status, whole ? kExitOk : kExitFailed) << r.io.err;
  }
}

}  // namespace
