// A change of the bookmarks file by shelfctl's editing commands: a hand
// edit saved between its load and its save is not saved over, and a file
// not there yet is made, without a word of its absence.
#include "tools/shelfctl/edit_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/store_fixture.h"

namespace {

TEST(ChangeBookmarks, AHandEditSavedMeanwhileIsKeptAndTheChangeMadeAgainOnIt) {
  TempDir home;
  std::filesystem::create_directory(home.file(".morvu"));
  const std::string bm = home.file(".morvu/bm.txt");
  write_file(bm, ":s0: A\ns0 http://a.example/ A\n");
  ShelfEnv env{posix_file_ops(), home.path(), 1};
  int runs = 0;
  CommandIo io;
  const int status = change_bookmarks(
      env,
      [&](BmStore& store, CommandIo& said) {
        if (runs++ == 0) {
          // The user's editor saves by a rename, after the load.
          write_file(bm + ".new", ":s0: A\ns0 http://a.example/ A\ns0 http://hand.example/ Hand\n");
          std::filesystem::rename(bm + ".new", bm);
        }
        store.url_add(store.sections()[0].key, "http://added.example/", "Added");
        said.out += "added, run " + std::to_string(runs) + "\n";
        return kExitOk;
      },
      io);
  EXPECT_EQ(status, kExitOk) << io.err;
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(io.out, "added, run 2\n");
  EXPECT_EQ(read_file(bm), ":s0: A\ns0 http://a.example/ A\ns0 http://hand.example/ Hand\ns0 http://added.example/ Added\n");
}

TEST(ChangeBookmarks, WithoutAFileTheChangeMakesIt) {
  TempDir home;
  ShelfEnv env{posix_file_ops(), home.path(), 1};
  CommandIo io;
  testing::internal::CaptureStderr();
  EXPECT_EQ(change_bookmarks(
                env, [](BmStore& store, CommandIo&) { return store.section_add("New") ? kExitOk : kExitFailed; }, io),
            kExitOk)
      << io.err;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file(home.file(".morvu/bm.txt")), ":s0: New\n");
}

}  // namespace
