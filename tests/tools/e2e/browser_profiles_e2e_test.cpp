// Profiles written by the browsers themselves: headless Chromium with an
// extension that makes bookmarks, and Firefox driven through its remote
// protocol by a privileged script, each imported while the browser runs;
// and a bookmark file of thousands that Firefox exports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "tests/support/loopback_client.h"
#include "tests/support/store_fixture.h"
#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/formats/json_text.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

// Starts real headless browsers, lets them write bookmarks in their own formats, and runs the
// shelfctl executable on the result while they are still open. Browser owns the process and ends
// it; Marionette exchanges framed JSON messages with Firefox; DrivenFirefox joins the two and has
// to be connected before it can run a script. Imports are checked through the printed summary and,
// for the profiles, through a later `shelfctl list` in the same temporary home. The export test
// also calls the file reader directly, to compare reading in pieces with reading whole.
extern char** environ;

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Result = e2e::ProgramResult;

// `text` in a new file at `path`, with the folders it needs.
void make_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_file(path, text);
}

Result shelfctl(std::vector<std::string> args, const std::string& home) {
  // The executable goes in front as the program to start, so callers pass just the words a user
  // would type after the name.
  args.insert(args.begin(), SHELFCTL_BINARY);
  return e2e::run_program(args, home);
}

// A browser running in a process group of its own, with HOME set, ended
// with its group when the test is done.
class Browser {
 public:
  Browser(const std::vector<std::string>& args, const std::string& home, const std::string& log) {
    // The pointers borrow from `args`, which lives until posix_spawnp has returned; the cast is
    // there because the call takes pointers to non-const char. Both arrays must end with a null
    // pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The inherited HOME is left out so that the variable occurs once; with two entries, which one
    // a program sees would depend on how it searches.
    std::vector<std::string> env_text = {"HOME=" + home};
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("HOME=")) env_text.push_back(*e);
    // Pointers are taken only after env_text is complete, because a push_back could move the
    // strings and leave earlier pointers dangling.
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so the log must already be open on standard
    // output before standard error is made a copy of it.
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose number is the child's own process id. That is what lets the
    // destructor signal -pid_ and reach the browser's helpers without touching the test itself.
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawnp returns an error number on failure; the -1 stored then makes started() false
    // and the destructor do nothing.
    if (posix_spawnp(&pid_, argv[0], &files, &attr, argv.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
  }
  ~Browser() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + 10s;
    // waitpid gives 0 while the browser still runs. It gives the process id once it has ended, or
    // -1 if running() has already collected it, and either ends the loop. The browser gets ten
    // seconds to shut down by itself before it is killed.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    kill(-pid_, SIGKILL);  // helpers the browser left behind in its group
  }
  bool started() const { return pid_ > 0; }
  // A browser that has ended is collected by this very call. Later calls then get -1 from waitpid,
  // which is not 0 either, so the answer stays false.
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// Waits until `ready` holds, as long as the browser runs, for a minute at most.
template <class F>
bool wait_for(const Browser& browser, F&& ready) {
  const auto deadline = Clock::now() + 60s;
  // A browser that crashes ends the wait at once instead of using up the minute. The time is
  // checked only between calls, so `ready` itself should be quick.
  while (Clock::now() < deadline && browser.running()) {
    if (ready()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

bool has_program(const char* name) {
  // `command -v` is built into the shell, hence the sh. The name is pasted into the command text
  // unquoted, so it must be a plain word, as the literals passed here are.
  return e2e::run_program({"sh", "-c", std::string("command -v ") + name}).status == 0;
}

std::vector<std::string> listing(const std::string& home) {
  std::vector<std::string> lines;
  // The exit status is not looked at; a list that failed shows up as missing lines in the caller's
  // comparison. Each line holds the section, the title and the address, separated by tabs.
  std::istringstream in(shelfctl({"list"}, home).out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Makes bookmarks the way an extension does, once the browser has loaded it.
constexpr const char* kExtensionManifest =
    R"({"manifest_version": 3, "name": "bookmarks for a test", "version": "1",
        "permissions": ["bookmarks"], "background": {"service_worker": "worker.js"}})";
constexpr const char* kExtensionWorker = R"js((async () => {
  const bar = "1", other = "2";
  const folder = await chrome.bookmarks.create({parentId: bar, title: "Made by Chromium"});
  const deeper = await chrome.bookmarks.create({parentId: folder.id, title: "Deeper"});
  await chrome.bookmarks.create({parentId: deeper.id, title: "Inner \u00e9", url: "https://inner.example/?a=1&b=2"});
  await chrome.bookmarks.create({parentId: bar, title: "On the bar", url: "https://bar.example/"});
  await chrome.bookmarks.create({parentId: bar, title: "A bookmarklet", url: "javascript:void(0)"});
  await chrome.bookmarks.create({parentId: other, title: "Other one", url: "https://other.example/"});
})();
)js";

TEST(BrowserProfilesE2e, AChromiumProfileImportsWholeWhileChromiumRuns) {
  if (!has_program("chromium")) GTEST_FAIL() << "chromium is missing; tools/install-deps.sh installs it";
  TempDir home;
  std::filesystem::create_directory(home.file(".morvu"));
  make_file(home.file("extension/manifest.json"), kExtensionManifest);
  make_file(home.file("extension/worker.js"), kExtensionWorker);
  // The profile where Chromium keeps it by default, so that the import
  // finds it without being told.
  const std::string profiles = home.file(".config/chromium");
  std::vector<std::string> args = {"chromium", "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--user-data-dir=" + profiles,
                                   "--load-extension=" + home.file("extension"),
                                   "--disable-extensions-except=" + home.file("extension")};
  // Chromium refuses to start as root while its sandbox is on, which is the usual situation in a
  // container.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  Browser chromium(args, home.path(), home.file("chromium.log"));
  ASSERT_TRUE(chromium.started());
  const std::string file = profiles + "/Default/Bookmarks";
  // The browser saves its bookmarks a moment after they change.
  ASSERT_TRUE(wait_for(chromium, [&] { return read_file(file).find("https://other.example/") != std::string::npos; }))
      << read_file(home.file("chromium.log"));

  const Result r = shelfctl({"import", "--from", "chromium"}, home.path());
  // Confirms that the import worked beside a live browser; had it ended earlier, the test would
  // not show what its name says.
  EXPECT_TRUE(chromium.running());
  ASSERT_EQ(r.status, 0) << r.err;
  // The three sections are the bar, Deeper and Other bookmarks. "Made by Chromium" holds just a
  // folder and no address of its own, so it appears in Deeper's path but gets no section. The
  // skipped URL is the javascript: bookmarklet.
  EXPECT_EQ(r.out, "reading " + file +
                       "\nimported: 3 sections added, 3 URLs added, 0 duplicates left out, 1 URL skipped\n");
  // The whole listing is compared, order included, which works because the new profile adds no
  // bookmarks of its own.
  EXPECT_EQ(listing(home.path()), (std::vector<std::string>{
                                      "Bookmarks bar\tOn the bar\thttps://bar.example/",
                                      "Bookmarks bar / Made by Chromium / Deeper\tInner \xc3\xa9\thttps://inner.example/?a=1&b=2",
                                      "Other bookmarks\tOther one\thttps://other.example/",
                                  }));
}

// A client of the browser's remote protocol: messages are "LENGTH:JSON".
class Marionette {
 public:
  explicit Marionette(uint16_t port) : fd_(connect_to(port)) {}
  ~Marionette() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return fd_ >= 0; }

  // The next message's JSON text.
  std::optional<std::string> receive() {
    for (;;) {
      // A read may bring part of a message or more than one, so the buffer is examined before each
      // read. With "5:hello3:" the colon is at 1 and 7 bytes are needed; "hello" is returned and
      // "3:" stays for the next call.
      const size_t colon = buffer_.find(':');
      if (colon != std::string::npos) {
        const size_t length = std::stoul(buffer_.substr(0, colon));
        if (buffer_.size() >= colon + 1 + length) {
          std::string message = buffer_.substr(colon + 1, length);
          buffer_.erase(0, colon + 1 + length);
          return message;
        }
      }
      char chunk[65536];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      // Zero means the browser closed the connection and a negative value is an error; either way
      // a message still incomplete in the buffer is not handed out.
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  struct Answer {
    bool ok = false;
    std::string json;  // the command's result, or its error
  };

  // `params` is the JSON text of the command's parameters.
  Answer command(const std::string& name, const std::string& params) {
    // A command is an array of four parts: the message type, an id that rises with each command,
    // the name and the parameters. `params` is inserted as it is, so it must already be valid
    // JSON.
    std::string text = "[0," + std::to_string(++id_) + ",";
    append_json_string(text, name);
    text += "," + params + "]";
    const std::string message = std::to_string(text.size()) + ":" + text;
    // MSG_NOSIGNAL turns a connection closed by the browser into a failed send; otherwise SIGPIPE
    // would end the whole test program. A partial send counts as failure too.
    if (send(fd_, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
      return {false, "send failed"};
    // The id in the answer is not compared, because commands go one at a time and the next message
    // is taken to be the reply.
    const auto answer = receive();
    if (!answer) return {false, "no answer"};
    simdjson::dom::parser parser;
    simdjson::dom::array parts;
    // The get call returns an error code that is true on failure, so size() is reached only when
    // `parts` was filled. A reply of another shape is passed back as raw text for the test to
    // print.
    if (parser.parse(*answer).get_array().get(parts) || parts.size() != 4) return {false, *answer};
    // The answer's third part is the error and the fourth the result. A null error therefore means
    // success and selects index 3; otherwise index 2 is returned. minify copies the text out
    // before the parser that owns the parsed data goes away.
    const bool ok = parts.at(2).is_null();
    return {ok, simdjson::minify(parts.at(ok ? 3 : 2).value())};
  }

 private:
  int fd_ = -1;
  int id_ = 0;
  std::string buffer_;
};

// Runs with the browser's own privileges, as its own code would.
constexpr const char* kPlacesScript = R"js(return (async () => {
  const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
  const b = PlacesUtils.bookmarks;
  const folder = await b.insert({parentGuid: b.toolbarGuid, type: b.TYPE_FOLDER, title: "Made by Firefox"});
  await b.insert({parentGuid: folder.guid, url: "https://inner.example/?a=1&b=2", title: "Inner \u00e9"});
  await b.insert({parentGuid: b.toolbarGuid, url: "https://bar.example/", title: "On the toolbar"});
  await b.insert({parentGuid: b.menuGuid, type: b.TYPE_SEPARATOR});
  await b.insert({parentGuid: b.menuGuid, url: "https://menu.example/", title: "In the menu"});
  await b.insert({parentGuid: b.unfiledGuid, url: "https://unfiled.example/", title: "Unfiled"});
  await b.insert({parentGuid: b.unfiledGuid, url: "place:sort=8&maxResults=10", title: "A query"});
  PlacesUtils.tagging.tagURI(Services.io.newURI("https://menu.example/"), ["tagged-for-a-test"]);
  return "done";
})();)js";

// Firefox on a profile in `home`, driven through its remote protocol with
// the browser's own privileges.
class DrivenFirefox {
 public:
  explicit DrivenFirefox(TempDir& home)
      : profile_(home.file("firefox-profile")),
        firefox_(start(home, profile_), home.path(), home.file("firefox.log")),
        log_(home.file("firefox.log")) {}

  const std::string& profile() const { return profile_; }
  bool running() const { return firefox_.running(); }

  // Connects and enters the browser's own context; false with `why` set
  // when that fails.
  bool connect(std::string& why) {
    const std::string port_file = profile_ + "/MarionetteActivePort";
    // The port is unknown until Firefox has written it to this file, so the wait is for a file
    // with content. If the browser dies or the minute passes, its log becomes the explanation.
    if (!firefox_.started() || !wait_for(firefox_, [&] { return !read_file(port_file).empty(); })) {
      why = read_file(log_);
      return false;
    }
    remote_.emplace(static_cast<uint16_t>(std::stoi(read_file(port_file))));
    // Firefox speaks first. The greeting has to be read here, or the first command would take it
    // for its own answer.
    const auto hello = remote_->connected() ? remote_->receive() : std::nullopt;
    if (!hello || hello->find("\"marionetteProtocol\"") == std::string::npos) {
      why = hello.value_or("no greeting");
      return false;
    }
    // The order matters: the context is a setting of the session, so a session has to exist first.
    // The "chrome" context is what gives the scripts access to ChromeUtils and the bookmark
    // modules.
    for (const auto& [name, params] : {std::pair{"WebDriver:NewSession", R"({"capabilities":{}})"},
                                       std::pair{"Marionette:SetContext", R"({"value":"chrome"})"}}) {
      const auto answer = remote_->command(name, params);
      if (!answer.ok) {
        why = answer.json;
        return false;
      }
    }
    return true;
  }

  // Runs `script` with `args` (a JSON array); its answer.
  Marionette::Answer run(const std::string& script, const std::string& args = "[]") {
    // Call only after connect() has returned true, since `remote_` is empty until then. The script
    // is escaped as a JSON string, while `args` goes in as it stands and must be a JSON array
    // already.
    std::string params = "{";
    append_json_field(params, "script", script);
    params += ",\"args\":" + args + "}";
    return remote_->command("WebDriver:ExecuteScript", params);
  }

 private:
  // Port 0: the protocol listens where it can and writes the port down.
  static std::vector<std::string> start(TempDir& home, const std::string& profile) {
    std::filesystem::create_directory(home.file(".morvu"));
    // Firefox reads user.js when it starts, so the file must be written before the process exists.
    // That holds because the call to start() supplies the argument list for Browser's constructor.
    make_file(profile + "/user.js",
              "user_pref(\"marionette.port\", 0);\n"
              "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
              "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
              "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
              "user_pref(\"app.update.enabled\", false);\n");
    // Marionette listens only when asked to, and the system access switch permits the "chrome"
    // context that connect() selects.
    return {"firefox-esr", "--headless", "--marionette", "-remote-allow-system-access", "--no-remote",
            "--profile", profile, "about:blank"};
  }

  // Members are initialised in the order declared here, so `profile_` must stay above `firefox_`,
  // whose arguments are made from it. Destruction runs backwards: the connection closes first,
  // then the browser is ended.
  std::string profile_;
  Browser firefox_;
  std::string log_;
  std::optional<Marionette> remote_;
};

TEST(BrowserProfilesE2e, AFirefoxProfileImportsWholeWhileFirefoxRuns) {
  if (!has_program("firefox-esr")) GTEST_FAIL() << "firefox-esr is missing; tools/install-deps.sh installs it";
  TempDir home;
  DrivenFirefox firefox(home);
  std::string why;
  ASSERT_TRUE(firefox.connect(why)) << why;
  const std::string& profile = firefox.profile();
  const auto made = firefox.run(kPlacesScript);
  ASSERT_TRUE(made.ok) << made.json;
  // The script returns "done" after its last awaited step, so this value shows that the bookmarks
  // and the separator were inserted.
  ASSERT_EQ(made.json, R"({"value":"done"})");

  // The profile is not in Firefox's usual place, so its path is given, unlike in the Chromium
  // test.
  const Result r = shelfctl({"import", "--from", "firefox", profile}, home.path());
  EXPECT_TRUE(firefox.running());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("reading " + profile + "/places.sqlite\n")) << r.out;
  // The count of additions is left open because a new Firefox profile may hold bookmarks of its
  // own. The separator is not a URL and does not add to the skipped count.
  EXPECT_NE(r.out.find(", 1 URL skipped\n"), std::string::npos) << r.out;  // the query
  const std::vector<std::string> lines = listing(home.path());
  for (const char* line : {"Bookmarks Toolbar\tOn the toolbar\thttps://bar.example/",
                           "Bookmarks Toolbar / Made by Firefox\tInner \xc3\xa9\thttps://inner.example/?a=1&b=2",
                           "Other Bookmarks\tUnfiled\thttps://unfiled.example/"})
    EXPECT_TRUE(holds(lines, line)) << line << "\n" << testing::PrintToString(lines);
  // The menu's bookmarks stand outside any folder, so they go to the
  // first section; tags are no folders of their own.
  bool menu_found = false;
  for (const std::string& line : lines) {
    // Only the end of the line is compared, so the name of the first section does not matter.
    menu_found |= line.ends_with("\tIn the menu\thttps://menu.example/");
    EXPECT_EQ(line.find("tagged-for-a-test"), std::string::npos) << line;
  }
  EXPECT_TRUE(menu_found) << testing::PrintToString(lines);
}

// Thousands of bookmarks in folders side by side, exported by the browser
// itself: a file of many pieces, which must go in pieces and give what it
// gives read whole.
constexpr const char* kExportScript = R"js(return (async (path) => {
  const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
  const { BookmarkHTMLUtils } = ChromeUtils.importESModule("resource://gre/modules/BookmarkHTMLUtils.sys.mjs");
  const b = PlacesUtils.bookmarks;
  const folders = [];
  for (let f = 0; f < 40; ++f) {
    const children = [];
    for (let i = 0; i < 150; ++i)
      children.push({url: `https://f${f}.example/page/${i}?q=${i}&r=\u00e9`, title: `Page ${i} of folder ${f}`});
    folders.push({type: b.TYPE_FOLDER, title: `Folder ${f}`, children});
  }
  await b.insertTree({guid: b.toolbarGuid, children: folders});
  await BookmarkHTMLUtils.exportToFile(path);
  return "done";
})(arguments[0]);)js";

TEST(BrowserProfilesE2e, AFirefoxExportOfThousandsGoesInPiecesAsItReadsWhole) {
  if (!has_program("firefox-esr")) GTEST_FAIL() << "firefox-esr is missing; tools/install-deps.sh installs it";
  TempDir home;
  DrivenFirefox firefox(home);
  std::string why;
  ASSERT_TRUE(firefox.connect(why)) << why;
  const std::string file = home.file("bookmarks.html");
  // The path is encoded as a JSON string inside an array, giving ["PATH"], and the script receives
  // it as arguments[0].
  std::string args = "[";
  append_json_string(args, file);
  const auto made = firefox.run(kExportScript, args + "]");
  ASSERT_TRUE(made.ok) << made.json;
  ASSERT_EQ(made.json, R"({"value":"done"})");

  const std::string html = read_file(file);
  // The file has to be longer than two pieces even at the default size, or the comparison below
  // would not exercise the splitting.
  ASSERT_GT(html.size(), 2 * kPieceBytes);
  // A piece size one byte larger than the file keeps it from being split, which gives the
  // reference result for the comparison.
  const FileRead whole = read_bookmark_file(html, false, html.size() + 1);
  ASSERT_EQ(whole.status, FileReadStatus::OK);
  // The script's, beside those a new profile starts with.
  size_t bookmarks = 0, made_here = 0;
  for (const FileEntry& e : whole.entries) {
    bookmarks += !e.is_folder;
    made_here += !e.is_folder && e.url.find(".example/page/") != std::string::npos;
  }
  // The script makes 40 folders of 150 bookmarks each, 6000 in all. Counting them by address keeps
  // bookmarks that came with the profile out of this number.
  EXPECT_EQ(made_here, 6000u);
  // Smaller pieces put many more boundaries into the same file, so a cut is likelier to fall at an
  // awkward place; the last size is the one defined by the program.
  for (const size_t piece : {size_t{4096}, size_t{65536}, kPieceBytes}) {
    SCOPED_TRACE(piece);
    const FileRead pieces = read_bookmark_file(html, false, piece);
    EXPECT_TRUE(pieces.in_pieces);
    // An ASSERT and not an EXPECT, because the loop below indexes both lists by the same number.
    ASSERT_EQ(pieces.entries.size(), whole.entries.size());
    for (size_t i = 0; i < whole.entries.size(); ++i) {
      const FileEntry &p = pieces.entries[i], &w = whole.entries[i];
      // Stops at the first difference, since one misplaced entry would shift those after it and
      // bury the cause in thousands of messages.
      ASSERT_TRUE(p.is_folder == w.is_folder && p.in_folder == w.in_folder && p.path == w.path && p.url == w.url &&
                  p.title == w.title)
          << i << ": " << p.url << " " << p.path;
    }
  }
  const Result r = shelfctl({"import", file}, home.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // `bookmarks` includes those the profile brought along, so the import must add each one without
  // dropping any as a duplicate. The leading comma and space keep the number from matching the
  // tail of a longer one, as 6000 would in 16000.
  EXPECT_NE(r.out.find(", " + std::to_string(bookmarks) + " URLs added,"), std::string::npos) << r.out;
}

}  // namespace
