// Edits through the real server: the browser's side of a modify page, its
// submissions and the reloads, checked in the bookmarks file on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"
#include "server_process.h"

#ifndef SHELFCTL_BINARY
#error "SHELFCTL_BINARY must name the shelfctl executable"
#endif

namespace {

const std::string kFile =
    ":s0: Unclassified\n:s1: News\n"
    "s0 http://a/ A\ns1 http://b/ B\ns1 http://c/ C\n";
// The answer to a finished edit, and also to the first step of a two-step one such as modify or
// add_url. It does not show that anything was saved, so the tests read the file as well.
const std::string kReload = "<vyr cmd='reload_request' url='vyr:/bm/modify'>";

// The url goes into a single-quoted attribute as it is, so it must not contain a quote; form
// values are passed percent-encoded.
std::string open_url(const std::string& url) {
  return e2e::exchange("<vyr cmd='open_url' url='" + url + "'>");
}

// The check-box name in front of `anchor` on the page.
std::string box_before(const std::string& page, const std::string& anchor) {
  // Takes the first occurrence. If there is none, the returned text names the missing anchor and
  // shows up in the comparison or request that uses it.
  const size_t at = page.find(anchor);
  if (at == std::string::npos) return "<" + anchor + " not on the page>";
  // Searching backwards finds the nearest name before the anchor, which belongs to the box in
  // front of it; 6 is the length of "name='". With name='s1' ahead of ">News</a>" the result is
  // "s1".
  const size_t name = page.rfind("name='", at) + 6;
  return page.substr(name, page.find('\'', name) - name);
}

// A real server whose bookmarks file starts as `text`; starting it again
// starts a fresh one.
class ServerTest : public ::testing::Test {
 public:
  void start_with(const std::string& text) {
    e2e::ServerOptions options;
    options.files = {{".morvu/bm.txt", text}};
    // emplace destroys the server held before, if there is one, and then builds the new one. The
    // exchange helpers are not told which server to talk to, so two must not run side by side.
    server.emplace(options);
    // A fatal failure leaves just this function. When SetUp is the caller, gtest then skips the
    // test body.
    ASSERT_TRUE(server->start()) << server->stderr_text();
  }
  // Reads the disk, not what the server holds in memory; the two differ after a failed save.
  std::string file() const { return server->read_home_file(".morvu/bm.txt"); }
  std::optional<e2e::ServerProcess> server;
};

class EditE2e : public ServerTest {
 protected:
  void SetUp() override { start_with(kFile); }
};

TEST_F(EditE2e, DeleteAndAddUrlCyclesAreSaved) {
  std::string page = open_url("vyr:/bm/modify");
  // Kept for the add_url step below: deleting a link does not renumber the sections, so News has
  // the same key afterwards.
  const std::string news = box_before(page, ">News</a>");
  const std::string a = box_before(page, "<a href='http://a/'>");
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=delete&submit=submit.&" + a + "=on"), kReload);
  EXPECT_EQ(file(), ":s0: Unclassified\n:s1: News\ns1 http://b/ B\ns1 http://c/ C\n");

  page = open_url("vyr:/bm/modify");
  // First of two steps: the server remembers the marked section and answers with a reload, and the
  // next modify page is the add_url2 form. That form's request names no section, so it depends on
  // this step.
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=add_url&submit=submit.&" + news + "=on"), kReload);
  EXPECT_NE(open_url("vyr:/bm/modify").find("value='add_url2'"), std::string::npos);
  // Form encoding is undone before saving: "New+one" becomes "New one" and "%3A%2F%2F" becomes
  // "://".
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=add_url2&title=New+one&url=http%3A%2F%2Fn%2F"
                     "&submit=submit."),
            kReload);
  EXPECT_EQ(file(),
            ":s0: Unclassified\n:s1: News\ns1 http://b/ B\ns1 http://c/ C\ns1 http://n/ New one\n");
  EXPECT_TRUE(server->running());
}

TEST_F(EditE2e, RefusalGoesToTheStatusLineAndTheServerGoesOn) {
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=none&submit=submit."),
            "<vyr cmd='send_status_message' msg='No operation, just do nothing!'>");
  EXPECT_EQ(file(), kFile);
  EXPECT_TRUE(server->running());
}

// Every operation that can lack a field it needs, as a hand-made or stale
// form would send it.
TEST_F(EditE2e, FormMissingAFieldIsRefusedAndTheServerGoesOn) {
  // The first two lack a title and the third a url. In the last, "&s=on" has no digits: it counts
  // as a section mark, so the check of the marks lets the move through, but it gives no section
  // reference to move to.
  for (const char* query : {"operation=add_section&submit=submit.",
                            "operation=add_url2&url=http%3A%2F%2Fn%2F&submit=submit.",
                            "operation=add_url2&title=New&submit=submit.",
                            "operation=move&submit=submit.&s=on&url1=on"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(open_url(std::string("vyr:/bm/modify?") + query),
              "<vyr cmd='send_status_message' msg='Sorry, the form is missing a field!'>");
    // Checked inside the loop, so that a request which changed something is named by the trace,
    // and so that the server is known to serve another page after each refusal.
    EXPECT_EQ(file(), kFile);
    EXPECT_EQ(server->read_home_file(".morvu/bm.txt.bak"), "");
    EXPECT_EQ(open_url("http://x/").rfind("<vyr cmd='start_send_page' url='http://x/'>", 0), 0u);
  }
  EXPECT_TRUE(server->running());
}

// Two tabs, a hand edit, an import: pages shown before another change name
// keys that a save's renumbering or a load may have given to other records.
const std::string kFour =
    ":s0: Work\n:s1: News\n:s2: Recipes\n:s3: Family photos\n"
    "s0 http://work/ W\ns1 http://news/ N\ns2 http://soup/ Soup\ns2 http://cake/ Cake\n"
    "s3 http://p1/ P1\ns3 http://p2/ P2\ns3 http://p3/ P3\n";
// The answer to a form whose generation is not that of the store as it is now.
const std::string kStale =
    "<vyr cmd='send_status_message' msg='Sorry, the bookmarks have changed; reload the page!'>";

// The generation a page names; "" when it names none.
std::string generation_of(const std::string& page) {
  // Must match the page's markup to the letter. A page spelled differently would read as naming no
  // generation, the same result as for the add-section page.
  const std::string field = "<input type='hidden' name='generation' value='";
  const size_t at = page.find(field);
  if (at == std::string::npos) return "";
  return page.substr(at + field.size(), page.find('\'', at + field.size()) - at - field.size());
}

// A form as the browser submits it: its fields, the generation the page
// named, the submit button, then the check boxes marked.
std::string form(const std::string& fields, const std::string& generation, const std::vector<std::string>& boxes = {}) {
  // `fields` starts with the operation and has no "&" at either end. Boxes follow with an "&"
  // each, which a mark needs in front of it. form("operation=delete", g, {"s2"}) gives
  // "vyr:/bm/modify?operation=delete&generation=g&submit=submit.&s2=on", with g's value in place.
  std::string url = "vyr:/bm/modify?" + fields + "&generation=" + generation + "&submit=submit.";
  for (const std::string& b : boxes) url += "&" + b + "=on";
  return url;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Public, because the lambdas below reach the fixture through a StalePageE2e reference, and a
// derived test class may not use protected members that way.
class StalePageE2e : public ServerTest {
 public:
  void SetUp() override { start_with(kFour); }
  // What the server holds now, as the bookmarks page lists it.
  std::string listed() { return open_url("vyr:/bm/"); }
};

// Shows why keys alone are not enough. Tab A's page calls Recipes s2; once News is gone, Recipes
// is s1 and Family photos is s2. Tab A's old "s2=on" would then delete Family photos with its
// three links. Where a bookmark was merely added the section keys still fit, yet the form is
// refused all the same, because the generation covers any of these changes.
TEST_F(StalePageE2e, APageShownBeforeAnotherChangeIsRefusedAndNothingIsLost) {
  struct Case {
    const char* what;
    std::function<void(StalePageE2e&)> meanwhile;
  };
  const Case cases[] = {
      {"another tab deleted News",
       [](StalePageE2e&) {
         // Tab B loads its own page after tab A's, with no change in between, so its form is
         // current and goes ahead.
         const std::string tab_b = open_url("vyr:/bm/modify");
         ASSERT_EQ(open_url(form("operation=delete", generation_of(tab_b), {box_before(tab_b, ">News</a>")})), kReload);
       }},
      {"a hand edit took News out",
       [](StalePageE2e& t) {
         // The temporary stream closes at the end of the statement, so the whole text is on disk
         // before the next request. The server is not told of the edit and has to notice it.
         std::ofstream(t.server->home_path(".morvu/bm.txt"), std::ios::trunc)
             << ":s0: Work\n:s1: Recipes\n:s2: Family photos\n"
                "s0 http://work/ W\ns1 http://soup/ Soup\ns1 http://cake/ Cake\n"
                "s2 http://p1/ P1\ns2 http://p2/ P2\ns2 http://p3/ P3\n";
       }},
      {"shelfctl imported a file",
       [](StalePageE2e& t) {
         // Closed at the end of the statement, so shelfctl finds a complete file.
         std::ofstream(t.server->home_path("export.html"))
             << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://imported/\">Imported</A>\n</DL>\n";
         // Runs with the server's own home, so that the import lands in the bookmarks this server
         // uses.
         const e2e::ProgramResult r =
             e2e::run_program({SHELFCTL_BINARY, "import", t.server->home_path("export.html")}, t.server->home());
         ASSERT_EQ(r.status, 0) << r.err;
       }},
      {"the browser added a bookmark",
       [](StalePageE2e&) {
         ASSERT_EQ(e2e::exchange("<vyr cmd='add_bookmark' url='http://added/' title='Added'>"),
                   "<vyr cmd='send_status_message' msg='Added bookmark!'>");
       }},
      {"another tab's edit stayed in memory when its save failed",
       [](StalePageE2e& t) {
         // A directory where the save's temporary file belongs makes the save fail; the entry
         // inside it keeps it from being replaced or removed as an empty directory.
         const std::string in_the_way = t.server->home_path(".morvu/bm.txt.tmp");
         std::filesystem::create_directories(in_the_way + "/full");
         const std::string tab_b = open_url("vyr:/bm/modify");
         // The save fails but the delete stays in memory: the file still lists News while the
         // server no longer does.
         ASSERT_EQ(open_url(form("operation=delete", generation_of(tab_b), {box_before(tab_b, ">News</a>")})),
                   "<vyr cmd='send_status_message' msg='Could not save bookmarks!'>");
         // Cleared away so that the delete from the reloaded page further down can be saved.
         std::filesystem::remove_all(in_the_way);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh server and file for each case, so that no case starts from the changes of the one
    // before.
    start_with(kFour);
    const std::string tab_a = open_url("vyr:/bm/modify");
    const std::string recipes = box_before(tab_a, ">Recipes</a>");
    // The cases depend on this key: it is the one that passes to Family photos when News goes.
    ASSERT_EQ(recipes, "s2");
    c.meanwhile(*this);
    // Taken after the other change, so the comparison below looks for effects of the refused form
    // alone.
    const std::string before = file();
    EXPECT_EQ(open_url(form("operation=delete", generation_of(tab_a), {recipes})), kStale);
    EXPECT_EQ(file(), before);
    // Asks the server rather than the disk: links lost in memory but not yet saved would leave the
    // file looking right.
    for (const char* url : {"http://soup/", "http://cake/", "http://p1/", "http://p2/", "http://p3/"})
      EXPECT_TRUE(has(listed(), url)) << url;

    // Reloaded, the page names the records as they are now.
    const std::string reloaded = open_url("vyr:/bm/modify");
    EXPECT_NE(generation_of(reloaded), generation_of(tab_a));
    // Both the generation and the box name come from the reloaded page. With News gone the box is
    // now s1, so tab A's old name would not do.
    EXPECT_EQ(open_url(form("operation=delete", generation_of(reloaded), {box_before(reloaded, ">Recipes</a>")})),
              kReload);
    const std::string after = file();
    EXPECT_FALSE(has(after, "Recipes")) << after;
    EXPECT_FALSE(has(after, "http://soup/")) << after;
    // Family photos and its links are matched without their section key, since that depends on the
    // case: s1 where News is gone, s2 where it stays.
    for (const char* kept : {":s0: Work\n", "Family photos\n", "http://p1/ P1\n", "http://p2/ P2\n", "http://p3/ P3\n"})
      EXPECT_TRUE(has(after, kept)) << kept << " in\n" << after;
    EXPECT_TRUE(server->running());
  }
}

// The follow-up forms name the store as they showed it, too.
TEST_F(StalePageE2e, StaleFollowUpFormsAreRefused) {
  std::string page = open_url("vyr:/bm/modify");
  // Modify is the first step; the next page is the update form, whose field s2 holds the title of
  // Recipes.
  ASSERT_EQ(open_url(form("operation=modify", generation_of(page), {box_before(page, ">Recipes</a>")})), kReload);
  const std::string update = open_url("vyr:/bm/modify");
  ASSERT_TRUE(has(update, "value='modify2'"));
  ASSERT_TRUE(has(update, "name='s2'"));
  // Changes the store between showing the update form and sending it, which is what makes the form
  // stale.
  ASSERT_EQ(e2e::exchange("<vyr cmd='add_bookmark' url='http://added/' title='Added'>"),
            "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  EXPECT_EQ(open_url(form("operation=modify2&s2=Soups", generation_of(update))), kStale);
  EXPECT_TRUE(has(file(), ":s2: Recipes\n"));

  page = open_url("vyr:/bm/modify");
  ASSERT_EQ(open_url(form("operation=add_url", generation_of(page), {box_before(page, ">Recipes</a>")})), kReload);
  const std::string add_url = open_url("vyr:/bm/modify");
  ASSERT_TRUE(has(add_url, "value='add_url2'"));
  ASSERT_EQ(e2e::exchange("<vyr cmd='add_bookmark' url='http://added2/' title='Added'>"),
            "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  EXPECT_EQ(open_url(form("operation=add_url2&title=New&url=http%3A%2F%2Fnew%2F", generation_of(add_url))), kStale);
  EXPECT_FALSE(has(file(), "http://new/"));
  // The refusal left the target alone: the form, sent again from a page of
  // the store as it is, still files under Recipes.
  page = open_url("vyr:/bm/modify");
  // The form names no section, so landing under s2 shows that the target chosen with add_url
  // outlived the refusal.
  EXPECT_EQ(open_url(form("operation=add_url2&title=New&url=http%3A%2F%2Fnew%2F", generation_of(page))), kReload);
  EXPECT_TRUE(has(file(), "s2 http://new/ New\n")) << file();
}

TEST_F(StalePageE2e, EveryFormOfAFreshPageGoesAhead) {
  // Loads a page just for its generation, for forms that need no box name from it.
  auto current = [&] { return generation_of(open_url("vyr:/bm/modify")); };
  std::string page = open_url("vyr:/bm/modify");
  // Marks the link and not its section, so News stays as an empty s1 and the later keys do not
  // shift.
  EXPECT_EQ(open_url(form("operation=delete", generation_of(page), {box_before(page, "<a href='http://news/'>")})),
            kReload);
  page = open_url("vyr:/bm/modify");
  // A move takes one marked section as the target and the marked links as what to move: Cake goes
  // from Recipes to Work.
  EXPECT_EQ(open_url(form("operation=move", generation_of(page),
                          {box_before(page, ">Work</a>"), box_before(page, "<a href='http://cake/'>")})),
            kReload);
  page = open_url("vyr:/bm/modify");
  EXPECT_EQ(open_url(form("operation=modify", generation_of(page), {box_before(page, ">Family photos</a>")})), kReload);
  const std::string update = open_url("vyr:/bm/modify");
  EXPECT_EQ(open_url(form("operation=modify2&s3=Photos", generation_of(update))), kReload);
  EXPECT_EQ(open_url(form("operation=add_sec", current())), kReload);
  // The add-section page names no keys, and no generation.
  const std::string add_section = open_url("vyr:/bm/modify");
  EXPECT_TRUE(has(add_section, "value='add_section'"));
  EXPECT_EQ(generation_of(add_section), "");
  // Written out instead of using form(), which would add a generation field that this page does
  // not have.
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=add_section&title=Later&submit=submit."), kReload);
  page = open_url("vyr:/bm/modify");
  EXPECT_EQ(open_url(form("operation=add_url", generation_of(page), {box_before(page, ">Later</a>")})), kReload);
  const std::string add_url = open_url("vyr:/bm/modify");
  EXPECT_EQ(open_url(form("operation=add_url2&title=Read&url=http%3A%2F%2Fread%2F", generation_of(add_url))), kReload);
  // The sum of the steps: News is empty, Cake follows W in s0, s3 has its new title, and the added
  // section became s4 with the new link in it.
  EXPECT_EQ(file(),
            ":s0: Work\n:s1: News\n:s2: Recipes\n:s3: Photos\n:s4: Later\n"
            "s0 http://work/ W\ns0 http://cake/ Cake\ns2 http://soup/ Soup\n"
            "s3 http://p1/ P1\ns3 http://p2/ P2\ns3 http://p3/ P3\ns4 http://read/ Read\n");
}

// A script, or shelfctl, names no generation: the keys are taken as they
// are now.
TEST_F(StalePageE2e, ARequestWithoutTheFieldIsHandledAsBefore) {
  // Moves the store on first, so the delete below is not accepted merely because nothing had
  // changed. Adding a link leaves Recipes at s2.
  ASSERT_EQ(e2e::exchange("<vyr cmd='add_bookmark' url='http://added/' title='Added'>"),
            "<vyr cmd='send_status_message' msg='Added bookmark!'>");
  EXPECT_EQ(open_url("vyr:/bm/modify?operation=delete&submit=submit.&s2=on"), kReload);
  EXPECT_FALSE(has(file(), "Recipes"));
}

TEST_F(StalePageE2e, TheGenerationHoldsWhileNothingChanges) {
  const std::string g = generation_of(open_url("vyr:/bm/modify"));
  ASSERT_EQ(g.size(), 16u);
  EXPECT_EQ(g.find_first_not_of("0123456789abcdef"), std::string::npos) << g;
  // Called for its effect on the server, not its result: listing the bookmarks must leave the
  // generation alone.
  listed();
  const int fd = e2e::connect_server();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(e2e::send_all(fd, "<vyr cmd='chat' msg='Hello'>"));
  // Reads exactly the 33 bytes of the expected reply. The connection stays open after a chat, so
  // waiting for it to close would not return here.
  EXPECT_EQ(e2e::read_bytes(fd, 33), "<vyr cmd='chat' msg='Hi browser'>");
  // A chat keeps the connection open; the page request on it closes it.
  ASSERT_TRUE(e2e::send_all(fd, "<vyr cmd='open_url' url='vyr:/bm/modify'>"));
  EXPECT_EQ(generation_of(e2e::read_until_close(fd)), g);
  close(fd);

  // All three pages that name keys name the same state at one moment.
  std::string page = open_url("vyr:/bm/modify");
  // Marking something to modify, or a section to add to, chooses the next page but changes no
  // bookmark, so g must still be the generation on both follow-up pages.
  ASSERT_EQ(open_url(form("operation=modify", g, {box_before(page, ">News</a>")})), kReload);
  EXPECT_EQ(generation_of(open_url("vyr:/bm/modify")), g);
  ASSERT_EQ(open_url(form("operation=add_url", g, {box_before(page, ">News</a>")})), kReload);
  EXPECT_EQ(generation_of(open_url("vyr:/bm/modify")), g);

  // The browser restarts the server often; its pages stay good.
  ASSERT_EQ(server->stop(), 15);
  // Starts the same object again rather than a new one through start_with, so the home and its
  // bookmarks file are kept. The generation must therefore not depend on the life of the process.
  ASSERT_TRUE(server->start()) << server->stderr_text();
  EXPECT_EQ(generation_of(open_url("vyr:/bm/modify")), g) << server->stderr_text() << server->running();
  page = open_url("vyr:/bm/modify");
  // Sends the g read before the restart, as a tab left open across it would.
  EXPECT_EQ(open_url(form("operation=delete", g, {box_before(page, ">News</a>")})), kReload);
  EXPECT_FALSE(has(file(), "News"));
}

}  // namespace
