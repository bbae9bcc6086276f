#include "platform/owner_only.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

namespace {
bool private_group_of(uid_t uid, gid_t gid) {
  const passwd* pw = getpwuid(uid);
  // An account that cannot be looked up counts as not private, which refuses.
  if (pw == nullptr || pw->pw_gid != gid) return false;
  const std::string name = pw->pw_name;  // copied: getgrgid may reuse static storage
  const group* gr = getgrgid(gid);
  if (gr == nullptr || name != gr->gr_name) return false;
  for (char** member = gr->gr_mem; *member != nullptr; ++member)
    if (name != *member) return false;
  return true;
}
}  // namespace

bool writable_by_owner_only(const struct stat& st) {
  const uid_t uid = geteuid();
  if (st.st_uid != uid) return false;
  if (st.st_mode & S_IWOTH) return false;
  // For the user's own directory, mode 0755 passes without a lookup, while 0775 depends on the
  // group.
  return !(st.st_mode & S_IWGRP) || private_group_of(uid, st.st_gid);
}

bool writable_by_others(const struct stat& dir) {
  const uid_t uid = geteuid();
  if (dir.st_uid != uid && dir.st_uid != 0) return true;
  if (dir.st_mode & S_IWOTH) return true;
  return (dir.st_mode & S_IWGRP) && !private_group_of(uid, dir.st_gid);
}
