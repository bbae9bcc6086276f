// shelfctl backups and restore on a bookmarks file in a private directory,
// on days the test chooses.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <filesystem>
#include <string>

#include "store/bm_file.h"
#include "store/daily_backups.h"
#include "tests/support/fixed_date.h"
#include "tests/support/store_fixture.h"
#include "tools/shelfctl/cmd/backups.h"
#include "tools/shelfctl/cmd/restore.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Over 256 bytes, so that every save keeps the file it replaces as the
// backup: `urls` URLs in `sections` sections.
std::string generation(int sections, int urls) {
  // Sections come first, then the URLs, dealt out in turn but written section by section: with 2
  // sections and 8 URLs, s0 holds 0, 2, 4 and 6. The smallest used here, generation(1, 7), has 15
  // + 7 x 63 = 456 bytes. Equal arguments give equal text, so tests can compare whole files with
  // it.
  std::string text;
  for (int s = 0; s < sections; ++s) text += ":s" + std::to_string(s) + ": Section " + std::to_string(s) + "\n";
  for (int s = 0; s < sections; ++s)
    for (int u = 0; u < urls; ++u)
      if (u % sections == s)
        text += "s" + std::to_string(s) + " http://u.example/" + std::to_string(u) + " " + std::string(40, 't') + "\n";
  return text;
}

class Backups : public testing::Test {
 protected:
  // Gives the first save of each test a file to replace, and so something to back up.
  void SetUp() override {
    std::filesystem::create_directory(home.file(".morvu"));
    write_file(bm(), generation(1, 7));
  }
  std::string bm() const { return home.file(".morvu/bm.txt"); }
  // The file as `text`, saved on `day` as the server would save it.
  void save_on(int day, const std::string& text) {
    // The text is loaded from a side file and saved over the real one, so that bm() still holds
    // the previous generation when the save replaces it. A failed ASSERT in here leaves this
    // helper but not the test that called it.
    const std::string edit = bm() + ".edit";
    write_file(edit, text);
    BmStore store;
    store.bm_path = edit;
    ASSERT_EQ(bm_load(store), LOAD_OK);
    store.bm_path = bm();
    FixedDate clock;
    clock.set(2026, 5, 10 + day);
    ASSERT_EQ(bm_save(store, clock), SAVE_OK);
    std::filesystem::remove(edit);
  }
  TempDir home;
};

// A day's backup is the file that the first save of that day replaced. The second save on day 0
// leaves 2026-05-10 at generation(1, 7) and only moves bak on to generation(2, 8); the save on day
// 2 then puts generation(2, 9) in both 2026-05-12 and bak.
TEST_F(Backups, ListsEachDayThenTheBackupAsLinesOrJson) {
  save_on(0, generation(2, 8));
  save_on(0, generation(2, 9));
  save_on(2, generation(3, 10));
  CommandIo io;
  ASSERT_EQ(list_backups(bm(), false, io, posix_file_ops()), kExitOk) << io.err;
  const auto bytes = [](const std::string& t) { return std::to_string(t.size()); };
  EXPECT_EQ(io.out, "2026-05-10\t1\t7\t" + bytes(generation(1, 7)) + "\n" +
                        "2026-05-12\t2\t9\t" + bytes(generation(2, 9)) + "\n" +
                        "bak\t2\t9\t" + bytes(generation(2, 9)) + "\n");
  CommandIo json;
  ASSERT_EQ(list_backups(bm(), true, json, posix_file_ops()), kExitOk) << json.err;
  simdjson::dom::parser parser;
  simdjson::dom::array parsed;
  // get() returns an error code, where false means success. The parser has to outlive `parsed`,
  // which points into its document.
  ASSERT_FALSE(parser.parse(json.out).get_array().get(parsed)) << json.out;
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(simdjson::minify(parsed.at(0).value()),
            R"({"bytes":)" + bytes(generation(1, 7)) + R"(,"date":"2026-05-10","sections":1,"urls":7})");
  EXPECT_EQ(parsed.at(2)["date"].get_string().value(), "bak");
}

TEST(ListBackups, NoneBeforeTheFirstSave) {
  TempDir home;
  std::filesystem::create_directory(home.file(".morvu"));
  for (const bool json : {false, true}) {
    CommandIo io;
    ASSERT_EQ(list_backups(home.file(".morvu/bm.txt"), json, io, posix_file_ops()), kExitOk) << io.err;
    // Having no backups is a success, and the JSON form is still a valid, empty array.
    EXPECT_EQ(io.out, json ? "[\n]\n" : "");
  }
}

// A restore is a save like any other: the file it replaces becomes the
// backup, so restoring that undoes it.
TEST_F(Backups, RestoreAndItsUndo) {
  // After these saves 2026-05-10 holds generation(1, 7), while bak holds generation(2, 8), so the
  // restore has to replace bak for the undo to work.
  save_on(0, generation(2, 8));
  save_on(1, generation(3, 12));
  const std::string before = read_file(bm());
  CommandIo io;
  ASSERT_EQ(restore_backup(bm(), "2026-05-10", io, posix_file_ops()), kExitOk) << io.err;
  EXPECT_EQ(io.out, "restored " + daily_backup_path(bm(), "2026-05-10") + " (sections: 1, URLs: 7)\n");
  EXPECT_EQ(read_file(bm()), generation(1, 7));
  EXPECT_EQ(read_file(bm() + ".bak"), before);

  CommandIo undo;
  ASSERT_EQ(restore_backup(bm(), "bak", undo, posix_file_ops()), kExitOk) << undo.err;
  EXPECT_EQ(read_file(bm()), before);
  EXPECT_EQ(read_file(bm() + ".bak"), generation(1, 7));
}

// However small the file it replaces, the restore keeps it for the undo.
TEST_F(Backups, RestoreAndItsUndoOverASmallFile) {
  save_on(0, generation(2, 8));
  // 36 bytes so far, then 63 of title and a newline make 100, well under the 256 that generation()
  // stays above.
  std::string small = ":s0: Small\ns0 http://small.example/ ";
  small += std::string(100 - small.size() - 1, 's') + "\n";
  ASSERT_EQ(small.size(), 100u);
  // Written directly, not saved, so bak still holds generation(1, 7) and the check below shows
  // that the restore itself put the small file there.
  write_file(bm(), small);
  CommandIo io;
  ASSERT_EQ(restore_backup(bm(), "2026-05-10", io, posix_file_ops()), kExitOk) << io.err;
  EXPECT_EQ(read_file(bm()), generation(1, 7));
  EXPECT_EQ(read_file(bm() + ".bak"), small);

  CommandIo undo;
  ASSERT_EQ(restore_backup(bm(), "bak", undo, posix_file_ops()), kExitOk) << undo.err;
  EXPECT_EQ(read_file(bm()), small);
  EXPECT_EQ(read_file(bm() + ".bak"), generation(1, 7));
}

TEST_F(Backups, WhatCannotBeRestoredChangesNothing) {
  save_on(0, generation(2, 8));
  const std::string with_bad_line = daily_backup_path(bm(), "2026-05-20");
  // One section line and seven URL lines come before the bad one, hence the 9 in the expected
  // message.
  write_file(with_bad_line, generation(1, 7) + "not a bookmark line\n");
  const std::string file = read_file(bm()), bak = read_file(bm() + ".bak");
  struct Case {
    const char* which;
    int status;
    std::string err;
  };
  // A well-formed name whose backup is absent or unreadable fails; anything that is neither a date
  // nor bak is a usage error, so a path such as ../bm.txt is refused by its form.
  const Case cases[] = {
      {"2026-05-20", kExitFailed,
       "shelfctl: " + with_bad_line + ":9: cannot read this line: not a bookmark line\nshelfctl: " + with_bad_line +
           " has lines that cannot be read; nothing was restored\n"},
      {"2026-05-11", kExitFailed, "shelfctl: there is no backup " + daily_backup_path(bm(), "2026-05-11") + "\n"},
      {"yesterday", kExitUsage, "shelfctl: restore takes a date YYYY-MM-DD or bak\n(see shelfctl restore --help)\n"},
      {"../bm.txt", kExitUsage, "shelfctl: restore takes a date YYYY-MM-DD or bak\n(see shelfctl restore --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    CommandIo io;
    // Keeps direct writes to standard error out of the test's output; the text is dropped, as the
    // messages under test arrive in io.err.
    CaptureStderr();
    EXPECT_EQ(restore_backup(bm(), c.which, io, posix_file_ops()), c.status);
    GetCapturedStderr();
    EXPECT_EQ(io.err, c.err);
    EXPECT_EQ(io.out, "");
    // Compared after each case, so the trace names the one that changed a file.
    EXPECT_EQ(read_file(bm()), file);
    EXPECT_EQ(read_file(bm() + ".bak"), bak);
  }
}
}  // namespace
