// The store's generation names what a page showed: it moves whenever a key
// could come to name another record or a record could change, and holds
// while nothing changes, across a restart on the same file too.
#include "store/generation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/bm_file.h"
#include "tests/support/store_fixture.h"

namespace {

bool lowercase_hex16(const std::string& g) {
  return g.size() == 16 && g.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class Generation : public testing::Test {
 protected:
  void SetUp() override {
    write_file(store.bm_path, ":s0: Work\n:s1: News\n:s2: Recipes\ns0 http://a/ A\ns1 http://b/ B\ns2 http://c/ C\n");
    ASSERT_EQ(bm_refresh(store), REFRESH_RELOADED);
  }
  TempDir dir;
  BmStore store = store_in(dir);
};

TEST_F(Generation, MovesAtEveryChangeAndHoldsOtherwise) {
  struct Step {
    const char* what;
    std::function<void(BmStore&)> run;
    bool moves;
  };
  const Step steps[] = {
      {"a refresh of the unchanged file", [](BmStore& s) { bm_refresh(s); }, false},
      {"deleting a URL that is not there", [](BmStore& s) { s.url_delete(99); }, false},
      {"deleting sections that are not there", [](BmStore& s) { s.section_delete(7); }, false},
      {"a title set to what it is", [](BmStore& s) { s.section_set_title(1, "News"); }, false},
      {"a URL title set to what it is", [](BmStore& s) { s.url_set_title(1, "A"); }, false},
      {"a move into the section it is in", [](BmStore& s) { s.url_set_section(1, 0); }, false},
      {"a save with nothing changed", [](BmStore& s) { ASSERT_EQ(bm_save(s), SAVE_OK); }, true},
      {"a section deleted", [](BmStore& s) { s.section_delete(1); }, true},
      {"the save that renumbers", [](BmStore& s) { ASSERT_EQ(bm_save(s), SAVE_OK); }, true},
      {"a URL added", [](BmStore& s) { s.url_add(0, "http://n/", "N"); }, true},
      {"a URL moved", [](BmStore& s) { s.url_set_section(4, 1); }, true},
      {"a title changed", [](BmStore& s) { s.section_set_title(0, "Jobs"); }, true},
      {"a URL title changed", [](BmStore& s) { s.url_set_title(1, "AA"); }, true},
      {"a URL deleted", [](BmStore& s) { s.url_delete(1); }, true},
      {"a section added", [](BmStore& s) { s.section_add("More"); }, true},
      {"that section, empty, deleted", [](BmStore& s) { s.section_delete(s.sections().back().key); }, true},
      {"a save", [](BmStore& s) { ASSERT_EQ(bm_save(s), SAVE_OK); }, true},
      {"a hand edit, reloaded",
       [](BmStore& s) {
         write_file(s.bm_path, read_file(s.bm_path) + "s0 http://hand/ H\n");
         ASSERT_EQ(bm_refresh(s), REFRESH_RELOADED);
       },
       true},
      {"the same file put back under another inode, reloaded",
       [](BmStore& s) {
         const std::string copy = s.bm_path + ".copy";
         write_file(copy, read_file(s.bm_path));
         ASSERT_EQ(rename(copy.c_str(), s.bm_path.c_str()), 0);
         ASSERT_EQ(bm_refresh(s), REFRESH_RELOADED);
       },
       true},
  };
  std::string g = store_generation(store);
  EXPECT_TRUE(lowercase_hex16(g)) << g;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(store);
    const std::string now = store_generation(store);
    EXPECT_TRUE(lowercase_hex16(now)) << now;
    if (step.moves)
      EXPECT_NE(now, g);
    else
      EXPECT_EQ(now, g);
    g = now;
  }
}

// The change stays in memory after a failed save; a page from before it
// names keys the store may no longer give to the same records.
TEST_F(Generation, AChangeKeptAfterAFailedSaveIsANewGeneration) {
  const std::string shown = store_generation(store);
  store.url_set_title(1, "Renamed");
  const std::string changed = store_generation(store);
  FaultyFileOps broken(1);
  testing::internal::CaptureStderr();
  ASSERT_EQ(bm_save(store, broken), SAVE_FAILED);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(store_generation(store), shown);
  ASSERT_EQ(bm_save(store), SAVE_OK);
  EXPECT_NE(store_generation(store), shown);
  EXPECT_NE(store_generation(store), changed);
}

// The browser restarts the server often; pages it still shows stay good.
TEST_F(Generation, ARestartOnTheSameFileNamesTheSameGeneration) {
  ASSERT_EQ(bm_save(store), SAVE_OK);
  const std::string before = store_generation(store);
  BmStore restarted = store_in(dir);
  ASSERT_EQ(bm_refresh(restarted), REFRESH_RELOADED);
  EXPECT_EQ(store_generation(restarted), before);
  // A server that left a change unsaved restarts without it.
  store.url_add(0, "http://unsaved/", "U");
  EXPECT_NE(store_generation(store), store_generation(restarted));
}

}  // namespace
