#include "tools/shelfctl/formats/write_output.h"

#include <sys/stat.h>

#include "store/file_writer.h"
#include "store/replace_durably.h"

namespace {
// A file made by an export is as readable as any file the user makes.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}
}  // namespace

StepStatus write_output(FileOps& fs, const std::string& path, std::string_view text) {
  const TargetRules rules{.write_through = true, .new_mode = new_file_mode()};
  const auto fill = [&](FileWriter& out) {
    out.put(text);
    return StepStatus{};
  };
  return replace_durably(fs, path, fill, rules);
}
