#pragma once
// Whether a directory, by its status, can be written by the user this
// process runs as and by no one else: owned by that user, writable by
// neither group nor others, except that the group may write when it is the
// user's own private group (the user's primary group, named after the user,
// with no other member).
#include <sys/stat.h>

bool writable_by_owner_only(const struct stat& st);

// Whether anyone but this user and root may make or replace names in a
// directory, by its status: its owner is someone else, or its group (other
// than the user's own private group) or others may write it.
bool writable_by_others(const struct stat& dir);
