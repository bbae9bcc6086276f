#pragma once
// Writing tags to a connection. Every tag goes out in one send call,
// continued until all its bytes are gone. Each function returns 0 when the
// send succeeded and 1 when it failed, after a perror-style report on
// stderr.
#include <chrono>
#include <string_view>

#include "platform/step_status.h"

class Connection;

inline constexpr std::string_view page_header = "Content-type: text/html\n\n";

// A peer that takes no byte for this long has stopped reading: the send
// fails with ETIMEDOUT rather than hold the server.
inline constexpr std::chrono::milliseconds kStalledSend{10000};

// Sends all of `bytes`, continuing after a short send and waiting for room
// while the peer takes bytes. Fails as `step` with the error of the send
// call, or with ETIMEDOUT once no byte went for `stalled` since `progress`
// (the time the last byte went, kept up to date). `flags` go to every send.
StepStatus send_all(int sock, std::string_view bytes, const char* step,
                    std::chrono::steady_clock::time_point& progress, std::chrono::milliseconds stalled,
                    int flags = 0);

// "<vyr cmd='send_status_message' msg='%s'>" with every quote doubled,
// reported as "[send_data_chunk]".
int send_status_msg(Connection& conn, std::string_view message);
// "<vyr cmd='reload_request' url='%s'>" with every quote in the URL doubled,
// reported as "[send_data_chunk]".
int send_reload_request(Connection& conn, std::string_view url);
// "<vyr cmd='start_send_page' url='%s'>" then page_header, two sends at once
// reported as "[send]"; nothing more after the first failure. The page
// follows at once, so neither wakes the reader on its own.
int send_page_start(Connection& conn, std::string_view url);
