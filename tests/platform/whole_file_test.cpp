// Whole files through the file layer, and a scratch folder that goes with
// all it holds and nothing outside it: a link in it is removed, never followed.
#include "platform/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/whole_file.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/temp_dir.h"

namespace {

// lstat looks at the name itself, so a link whose target is gone still counts as present.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Both passes end the same way for the outside text; only the folder's own fate depends on keep().
// The inner block ends before the checks because the destructor does the removing, and the path is
// copied out first since the object is gone by then.
TEST(ScratchDir, GoesWithWhatItHoldsAndLeavesWhatItsLinksName) {
  TempDir outside;
  const std::string kept = outside.file("kept.txt");
  ASSERT_TRUE(write_whole_file(posix_file_ops(), kept, "mine\n").ok());
  for (const bool keep : {false, true}) {
    std::string made;
    {
      ScratchDir dir(posix_file_ops(), outside.path(), "scratch");
      ASSERT_TRUE(dir.status().ok());
      made = dir.path();
      ASSERT_EQ(mkdir((made + "/inner").c_str(), 0700), 0);
      ASSERT_TRUE(write_whole_file(posix_file_ops(), made + "/inner/copy.txt", "copy\n").ok());
      // This link points at the very folder that holds the scratch folder and kept.txt, so a
      // removal that followed it would delete kept.txt and the read below would fail.
      ASSERT_EQ(symlink(outside.path().c_str(), (made + "/inner/to-outside").c_str()), 0);
      ASSERT_EQ(symlink(kept.c_str(), (made + "/to-file").c_str()), 0);
      if (keep) dir.keep();
    }
    EXPECT_EQ(exists(made), keep);
    std::string text;
    ASSERT_TRUE(read_whole_file(posix_file_ops(), kept, text).ok());
    EXPECT_EQ(text, "mine\n");
  }
}

TEST(ScratchDir, AFolderThatCannotBeMadeIsTold) {
  TempDir parent;
  FaultyFileOps fs(1, EACCES);
  const ScratchDir dir(fs, parent.path(), "scratch");
  // With no folder made there is no path of its own to report, so the status carries the parent's.
  // The std::string makes this a comparison of text, not of pointers.
  EXPECT_EQ(dir.status().step, std::string("[mkdtemp]"));
  EXPECT_EQ(dir.status().error, EACCES);
  EXPECT_EQ(dir.status().path, parent.path());
}

TEST(WholeFile, AFailedStepNamesItsPath) {
  TempDir dir;
  std::string text;
  const StepStatus missing = read_whole_file(posix_file_ops(), dir.file("none"), text);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(missing.path, dir.file("none"));
  // A folder can't be opened for writing, which gives a failure on the target path without any
  // injected fault.
  const StepStatus into_folder = write_whole_file(posix_file_ops(), dir.path(), "x");
  EXPECT_EQ(into_folder.error, EISDIR);
  EXPECT_EQ(into_folder.path, dir.path());
  const StepStatus no_source = copy_whole_file(posix_file_ops(), dir.file("none"), dir.file("copy"));
  EXPECT_EQ(no_source.error, ENOENT);
  EXPECT_EQ(no_source.path, dir.file("none"));
}

TEST(WholeFile, ACopyHoldsEveryByteOfALargeFile) {
  TempDir dir;
  std::string big;
  // Pieces are added whole, so the loop ends at 262154 bytes, ten past 256 KiB. The counting
  // numbers expose a block lost or moved, and the NULs a copy that treats the content as a C
  // string.
  for (int i = 0; big.size() < (size_t{1} << 18) + 7; ++i) big += std::to_string(i) + '\0';
  ASSERT_TRUE(write_whole_file(posix_file_ops(), dir.file("from"), big).ok());
  // The target already holds text, so the copy has to replace content and not only create a file.
  ASSERT_TRUE(write_whole_file(posix_file_ops(), dir.file("to"), "an older and longer text than none").ok());
  ASSERT_TRUE(copy_whole_file(posix_file_ops(), dir.file("from"), dir.file("to")).ok());
  std::string copied;
  ASSERT_TRUE(read_whole_file(posix_file_ops(), dir.file("to"), copied).ok());
  EXPECT_EQ(copied, big);
}

}  // namespace
