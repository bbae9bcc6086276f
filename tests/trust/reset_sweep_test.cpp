// A browser that resets the TCP connection before any one send of any
// answer: every position gives the outcome that send's failure calls for
// (the process ends, or the connection is closed and the server goes on),
// nothing more is sent after a failure that ends the answer, and an edit or
// bookmark made before the failed send stays saved.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "commands/handle_tag.h"
#include "commands/session.h"
#include "edit/edit_state.h"
#include "loopback_pair.h"
#include "pages/page_buffers.h"
#include "platform/file_ops.h"
#include "reset_injector.h"
#include "store/bm_store.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;
using enum TagResult;

constexpr const char* kFile =
    ":s0: Unclassified\n:s1: News\n"
    "s0 http://a.example/ A\ns0 http://c.example/ C\ns1 http://b.example/ B\n";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The server's state for one request, with its file in a private HOME.
struct World {
  TempDir dir;
  fs::path home = dir.path();
  BmStore store;
  EditState edit;
  PageBuffers pages;
  Session session{store, edit, pages, posix_file_ops()};
  World() {
    fs::create_directories(home / ".morvu");
    std::ofstream(home / ".morvu/bm.txt", std::ios::binary) << kFile;
    store.bm_path = (home / ".morvu/bm.txt").string();
  }
  std::string file() const { return read_file(home / ".morvu/bm.txt"); }
};

// One answer: how the state is set up before the tag, and what a reset
// before send `k` of the `n` sends of the whole answer must give.
struct Case {
  const char* name;
  const char* tag;
  std::function<void(EditState&)> setup;
  // The result for a reset before send k of n.
  std::function<TagResult(int k, int n)> result;
  // How many sends the server tries when the reset comes before send k.
  std::function<int(int k, int n)> tries;
  // What must be in the file afterwards (empty: the file as it was).
  const char* file_holds = "";
  // pending_page afterwards for a reset before send k.
  std::function<int(int k)> pending = {};
};

TagResult fatal(int, int) { return TAG_FATAL; }
TagResult closed(int, int) { return TAG_CLOSE; }
int stops_at_k(int k, int) { return k; }

void no_setup(EditState&) {}
void due(EditState& e, int page) { e.pending_page = page; }

const Case kCases[] = {
    {"chat reply", "<vyr cmd='chat' msg='Hello'>", no_setup, fatal, stops_at_k},
    // A failed send of a page closes that connection only. The page's sends
    // end at the first failure; the error text after it is still tried.
    {"bookmarks page", "<vyr cmd='open_url' url='http://example.org/'>", no_setup, closed,
     [](int k, int) { return k <= 2 ? k : k + 1; }},
    {"modify page", "<vyr cmd='open_url' url='vyr:/bm/modify'>", no_setup, closed, stops_at_k, "",
     [](int) { return PENDING_MODIFY; }},
    // A follow-up form is no longer due once its start went out.
    {"add-section form", "<vyr cmd='open_url' url='vyr:/bm/modify'>",
     [](EditState& e) { due(e, PENDING_ADD_SECTION); }, closed, stops_at_k, "",
     [](int k) { return k <= 2 ? PENDING_ADD_SECTION : PENDING_MODIFY; }},
    {"add-URL form", "<vyr cmd='open_url' url='vyr:/bm/modify'>", [](EditState& e) { due(e, PENDING_ADD_URL); },
     closed, stops_at_k, "", [](int k) { return k <= 2 ? PENDING_ADD_URL : PENDING_MODIFY; }},
    // Only the update page's start and header count; later failures are
    // passed over and the page goes on to its end.
    {"update page", "<vyr cmd='open_url' url='vyr:/bm/modify'>",
     [](EditState& e) {
       due(e, PENDING_UPDATE);
       e.update_query = "vyr:/bm/modify?operation=modify&submit=submit.&s1=on&url1=on&url3=on";
     },
     closed, [](int k, int n) { return k <= 3 ? k : n; }, "",
     [](int k) { return k <= 2 ? PENDING_UPDATE : PENDING_MODIFY; }},
    {"add_bookmark status", "<vyr cmd='add_bookmark' url='http://new.example/' title='New'>", no_setup, closed,
     stops_at_k, "s0 http://new.example/ New\n"},
    {"refused edit", "<vyr cmd='open_url' url='vyr:/bm/modify?operation=none&submit=submit.'>", no_setup, closed,
     stops_at_k},
    {"edit reload request",
     "<vyr cmd='open_url' url='vyr:/bm/modify?operation=delete&submit=submit.&url3=on'>", no_setup, closed,
     stops_at_k, ":s0: Unclassified\n:s1: News\ns0 http://a.example/ A\ns0 http://c.example/ C\n"},
};

// Runs the case's tag once with a reset before send `at` (0: none); returns
// the result and the number of sends tried.
std::pair<TagResult, int> run(const Case& c, int at, World& w) {
  c.setup(w.edit);
  LoopbackPair pair;
  reset_injector::arm(pair.server(), pair.release_client(), at);
  testing::internal::CaptureStderr();
  const std::string tag = c.tag;
  SocketConnection answer(pair.server(), w.pages.send);
  const TagResult r = handle_tag(w.session, answer, tag);
  testing::internal::GetCapturedStderr();
  return {r, reset_injector::disarm()};
}

TEST(ResetSweep, EverySendOfEveryAnswer) {
  int points = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int n = 0;
    {
      World w;
      n = run(c, 0, w).second;
    }
    ASSERT_GT(n, 0);
    points += n;
    for (int k = 1; k <= n; ++k) {
      SCOPED_TRACE("reset before send " + std::to_string(k) + " of " + std::to_string(n));
      World w;
      const auto [result, tries] = run(c, k, w);
      EXPECT_EQ(result, c.result(k, n));
      EXPECT_EQ(tries, c.tries(k, n));
      const std::string file = w.file();
      if (*c.file_holds == '\0') {
        EXPECT_EQ(file, kFile);
      } else {
        EXPECT_NE(file.find(c.file_holds), std::string::npos) << file;
      }
      if (c.pending) {
        EXPECT_EQ(w.edit.pending_page, c.pending(k));
      }
    }
  }
  RecordProperty("reset_points", points);
}

}  // namespace
