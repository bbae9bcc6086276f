#pragma once
// The marker file "/tmp/bm.<user>" exists while the server accepts
// connections, and belongs to the server that holds the port. Its path is set
// once that server listens and is the one value the exit action and the
// signal handler share: before it is set, neither touches the marker.
//
// Sets the marker path to "/tmp/bm." and the user's name; the string is kept
// until exit.
void set_marker_path_for_user();
// The marker path, or nullptr before it was set.
const char* marker_path();
// Exit action: deletes the marker file once its path is set; the result is
// ignored.
void remove_marker();
// Creates `path` empty with mode 0600 without following a symbolic link: 0,
// or 1 after a "[fchmod]" report (also when the file could not be opened).
int create_marker(const char* path);
