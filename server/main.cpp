// shelfd: the bookmarks server. Apart from answering --help and --version
// it takes nothing from its command line and never returns from main; it
// ends by exit, with status 1 after any fatal error and with the signal
// number after SIGINT or SIGTERM.
#include <cstdlib>
#include <string>

#include "edit/edit_state.h"
#include "pages/page_buffers.h"
#include "platform/file_ops.h"
#include "platform/report.h"
#include "platform/socket_layer.h"
#include "commands/handle_tag.h"
#include "commands/session.h"
#include "server/command_line.h"
#include "server/connection_loop.h"
#include "server/listener.h"
#include "server/marker.h"
#include "server/signals.h"
#include "store/bm_store.h"

int main(int argc, char** argv) {
  if (const int status = answer_command_line(argc, argv, stdout); status >= 0) return status;
  print_bytes_unconverted();
  start_socket_layer();
  // Exit actions run in reverse: the marker goes first, then the socket layer.
  std::atexit(stop_socket_layer);
  install_quit_handlers();
  ignore_broken_pipes();

  BmStore store;
  store.bm_path = home_dir() + "/.morvu/bm.txt";

  // A second server fails here and leaves alone the marker of the one that
  // holds the port.
  const int listener = open_listener();
  if (listener < 0) std::exit(1);
  set_marker_path_for_user();
  std::atexit(remove_marker);
  remove_marker();  // one left by an earlier run
  if (create_marker(marker_path()) != 0) std::exit(1);
  print_console("shelfd: accepting connections...\n");

  EditState edit;
  PageBuffers pages;
  Session session{store, edit, pages, posix_file_ops()};
  LoopState loop;
  std::exit(connection_loop(session, listener, loop, handle_tag));
}
