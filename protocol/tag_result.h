#pragma once
// What the connection loop does after one tag was handled. The values are
// fixed; any value other than TAG_FATAL and TAG_CLOSE means TAG_CONTINUE.
enum class TagResult : int {
  TAG_CONTINUE = 0,  // read again on this connection
  TAG_FATAL = 1,     // exit with status 1
  TAG_CLOSE = 2,     // close this connection, accept the next
};
