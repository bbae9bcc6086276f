#include "platform/scratch_dir.h"

#include "platform/whole_file.h"

ScratchDir::ScratchDir(FileOps& fs, const std::string& parent, const std::string& prefix) : fs_(fs) {
  std::string pattern = parent + "/" + prefix + "-XXXXXX";
  if (fs_.mkdtemp(pattern.data()) == nullptr)
    status_ = step_failed("[mkdtemp]", parent);
  else
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Nothing is left to tell of a folder that could not be removed.
  if (status_.ok() && !keep_) remove_tree(fs_, path_);
}
