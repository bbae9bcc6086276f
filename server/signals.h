#pragma once
// SIGINT and SIGTERM end the process with the signal number as its status,
// after removing the marker file. A signal that was ignored when the process
// started stays ignored.
void install_quit_handlers();
