#pragma once
// SIGINT and SIGTERM end the process with the signal number as its status,
// after removing the marker file once this server holds it (marker.h). A
// signal that was ignored when the process started stays ignored.
void install_quit_handlers();

// A write to a pipe whose reader has gone (stdout, stderr) fails with EPIPE
// instead of killing the process, so every exit still goes through the exit
// actions and its own status.
void ignore_broken_pipes();
