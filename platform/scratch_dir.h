#pragma once
// A private folder for files a command works on for a while (an edited
// copy, a copy of a database a browser holds open), made under a parent
// folder and removed with all it holds when its owner goes, unless kept.
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"

class ScratchDir {
 public:
  // Makes `parent`/`prefix`-XXXXXX, mode 0700.
  ScratchDir(FileOps& fs, const std::string& parent, const std::string& prefix);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // How making the folder went; the path is valid only when it went well.
  const StepStatus& status() const { return status_; }
  const std::string& path() const { return path_; }
  // The folder stays, for the user to find what is in it.
  void keep() { keep_ = true; }

 private:
  FileOps& fs_;
  StepStatus status_;
  std::string path_;
  bool keep_ = false;
};
