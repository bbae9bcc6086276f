#pragma once
// What tells one generation of a file from another: the device and inode
// (a file put in its place), the size, and the modification and
// status-change times (a file changed in place, even within one clock tick
// or with its time set back). The refresh, the save's precondition and the
// import all compare files by this one rule.
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  struct timespec ctime {};
};

FileIdentity identity_of(const struct stat& st);
bool same_file(const FileIdentity& a, const FileIdentity& b);

// A file as one look found it: there, with its identity, or not there.
struct FileSeen {
  bool exists = false;
  FileIdentity id;
};

inline bool same_file(const FileSeen& a, const FileSeen& b) {
  return a.exists == b.exists && (!a.exists || same_file(a.id, b.id));
}
