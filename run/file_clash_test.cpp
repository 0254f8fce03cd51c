/*
 * Tests first_file_clash, which the cases expect to take inputs and outputs as entries of path,
 * role and display name, and to return either an empty string or a message naming the first pair
 * that is one file, the later entry first. Paths are matched as files: a hard link, a symbolic
 * link or a path through sub/.. clashes with its target, while a missing or unreachable output
 * clashes with no input. Outputs are matched with each other even before they exist, and empty
 * paths clash with nothing.
 */
#include "run/file_clash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orbsieve {
namespace {

namespace fs = std::filesystem;

// A fresh working directory holding the file cat.dat, a hard link hard.dat and a symbolic link
// soft.dat to it, another file other.dat and a directory sub.
class FileClashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test binaries running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("file_clash_test." + std::to_string(getpid()));
    fs::create_directories(dir_ / "sub");
    saved_ = fs::current_path();
    // The cases use relative names, so they resolve here; TearDown restores the saved directory
    // before removing this one.
    fs::current_path(dir_);
    std::ofstream("cat.dat") << "catalogue\n";
    std::ofstream("other.dat") << "other\n";
    fs::create_hard_link("cat.dat", "hard.dat");
    fs::create_symlink("cat.dat", "soft.dat");
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }

 private:
  fs::path dir_, saved_;
};

TEST_F(FileClashTest, FilesAreComparedAsFilesNotAsNames) {
  struct Case {
    const char* input;
    const char* output;
    const char* clash;  // empty: none
  };
  const Case cases[] = {
      {"cat.dat", "cat.dat", "the report cat.dat and the catalogue cat.dat are the same file"},
      {"cat.dat", "hard.dat", "the report hard.dat and the catalogue cat.dat are the same file"},
      {"cat.dat", "soft.dat", "the report soft.dat and the catalogue cat.dat are the same file"},
      {"soft.dat", "./sub/../hard.dat",
       "the report ./sub/../hard.dat and the catalogue soft.dat are the same file"},
      {"cat.dat", "other.dat", ""},
      {"cat.dat", "missing.dat", ""},
      {"cat.dat", "nodir/cat.dat", ""},
      {"", "cat.dat", ""},  // no input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " / " + c.output);
    EXPECT_EQ(first_file_clash({{c.input, "catalogue", ""}}, {{c.output, "report", ""}}),
              c.clash);
  }
}

TEST_F(FileClashTest, OutputsAreComparedWithEachOtherWhetherTheyExistOrNot) {
  EXPECT_EQ(first_file_clash({}, {{"new.csv", "table", ""}, {"sub/../new.csv", "copy", ""}}),
            "the copy sub/../new.csv and the table new.csv are the same file");
  EXPECT_EQ(first_file_clash({}, {{"hard.dat", "table", ""}, {"soft.dat", "copy", ""}}),
            "the copy soft.dat and the table hard.dat are the same file");
  EXPECT_EQ(first_file_clash({}, {{"new.csv", "table", ""}, {"sub/new.csv", "copy", ""}}), "");
  EXPECT_EQ(first_file_clash({}, {{"", "table", ""}, {"", "copy", ""}}), "");
}

TEST_F(FileClashTest, StandardInputIsTheFileItComesFrom) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  const int fd = open("cat.dat", O_RDONLY);
  ASSERT_GE(fd, 0);
  // Standard input now reads cat.dat, so /dev/stdin is the same file as hard.dat; the message
  // shows the third field, not /dev/stdin.
  dup2(fd, 0);
  close(fd);
  const std::string clash =
      first_file_clash({{"/dev/stdin", "catalogue", "- (standard input)"}},
                       {{"other.dat", "selection file", ""}, {"hard.dat", "report", ""}});
  // Standard input is restored before the check, so no later test runs with cat.dat as its
  // standard input.
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(clash, "the report hard.dat and the catalogue - (standard input) are the same file");
}

}  // namespace
}  // namespace orbsieve
