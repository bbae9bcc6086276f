/*
 * Holds TCP_CORK for the object's lifetime; the destructor clears it only when setting it had
 * worked.
 */
#include "pages/corked_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
bool set_cork(int conn, int on) { return setsockopt(conn, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0; }
}  // namespace

CorkedConnection::CorkedConnection(int conn) : conn_(conn), corked_(set_cork(conn, 1)) {}

CorkedConnection::~CorkedConnection() {
  if (corked_) set_cork(conn_, 0);
}
