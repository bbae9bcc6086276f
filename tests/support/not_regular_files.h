#pragma once
// What may stand at the bookmarks file's path instead of a regular file of
// sane size, each with the report its read gives: none of them may block a
// read or be replaced by a save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

struct NotRegularFile {
  const char* name;
  void (*make)(const std::string& path);
  const char* report;
};

inline constexpr NotRegularFile kNotRegularFiles[] = {
    {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "[read]: Not a regular file\n"},
    {"link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
     "[read]: Not a regular file\n"},
    {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }, "[read]: Is a directory\n"},
    {"sparse file over 2 GiB",
     [](const std::string& p) {
       std::ofstream(p) << ":s0: S\n";
       ASSERT_EQ(::truncate(p.c_str(), (off_t{2} << 30) + 1), 0);
     },
     "[read]: Larger than 2 GiB\n"},
};
