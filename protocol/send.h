#pragma once
// Writing to a connection. Every tag and every text goes out in one send
// call, continued until all its bytes are gone. Each function returns 0 when
// the send succeeded and 1 when it failed, after a perror-style report on
// stderr.
#include <sys/types.h>

#include <chrono>
#include <string_view>

class Connection;

inline constexpr std::string_view page_header = "Content-type: text/html\n\n";

// A peer that takes no byte for this long has stopped reading: the send
// fails with ETIMEDOUT rather than hold the server.
inline constexpr std::chrono::seconds kStalledSend{10};

// Sends all `count` bytes, continuing after a short send and waiting for
// room while the peer takes bytes: `count`, or -1 with errno set when a send
// failed or no byte went for kStalledSend since `*progress` (the time the
// last byte went, kept up to date) or, without it, since the call. `flags`
// go to every send call.
ssize_t send_all(int sock, const char* data, size_t count,
                 std::chrono::steady_clock::time_point* progress = nullptr, int flags = 0);

// The bytes in one send; a failure is reported as "[send_data_chunk]".
int send_data_chunk(int sock, const char* data, size_t count);
int send_text(int sock, std::string_view text);

// "<vyr cmd='send_status_message' msg='%s'>" with every quote doubled.
int send_status_msg(int sock, std::string_view message);
// "<vyr cmd='reload_request' url='%s'>" with every quote in the URL doubled.
int send_reload_request(int sock, std::string_view url);
// "<vyr cmd='start_send_page' url='%s'>" then page_header, two sends at once
// reported as "[send]"; nothing more after the first failure. The page
// follows at once, so neither wakes the reader on its own.
int send_page_start(Connection& conn, std::string_view url);
