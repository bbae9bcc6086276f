#pragma once
// One connection to the server: send one tag and collect everything the
// server sends until it closes the connection. The tag goes out only when
// the server's end of the connection belongs to this user: while shelfd is
// not running, anyone can listen on its port.
//
// The server closes the connection after an add_bookmark or open_url answer.
// After a chat, or a tag whose command it does not know, it keeps the
// connection open and exits when the peer closes it. Such an exchange is
// ended politely with an add_bookmark tag that carries no URL, which the
// server answers by closing without adding anything; hanging up instead
// ends the server.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/step_status.h"

inline constexpr uint16_t kServerPort = 12345;

enum class Ending {
  SERVER_CLOSES,  // the tag's answer ends with the server closing
  POLITE,        // wait briefly for a reply, then end with the closing tag
  HANG_UP,        // wait briefly for a reply, then close from this side
};

enum class Outcome {
  DONE,           // the server closed the connection (or we hung up)
  NO_SERVER,       // nothing listens on the port
  NOT_OWN_SERVER,   // the server's end is not this user's (see owner); nothing was sent
  SOCKET_FAILED,   // a socket call failed; see failed
  SEND_FAILED,     // the tag could not go out in one send; see failed
  RESET,          // the connection was reset before the server closed it
  TIMEOUT,        // the answer did not end in time
  CLOSED_EARLY,    // the server closed a connection it keeps open: it has ended
};

struct Timing {
  int answer_ms = 10000;  // the whole exchange, from connecting to the close
  int reply_ms = 500;     // how long a kept-open exchange waits for a reply
  int retry_ms = 1000;    // when the closing tag is sent again
};

struct ExchangeResult {
  Outcome outcome = Outcome::DONE;
  std::string received;
  // The socket call that failed, named as the user reads it ("connect").
  StepStatus failed;
  // The uid at the server's end, when it is another user's; none when
  // that end has no owner any more.
  std::optional<uid_t> owner;
};

// The tag the server answers by closing the connection and nothing else.
inline constexpr const char* kClosingTag = "<vyr cmd='add_bookmark'>";

ExchangeResult exchange(uint16_t port, const std::string& tag, Ending ending, const Timing& timing);
