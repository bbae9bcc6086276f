#pragma once
// Writing to a connection. Every tag and every text goes out in one send
// call; a short send is not continued. Each function returns 0 when the send
// succeeded and 1 when it failed, after a perror-style report on stderr.
#include <string_view>

inline constexpr std::string_view page_header = "Content-type: text/html\n\n";

// One send of the bytes; a failure is reported as "[send_data_chunk]".
int send_data_chunk(int sock, const char* data, size_t count);
int send_text(int sock, std::string_view text);

// "<vyr cmd='send_status_message' msg='%s'>" with every quote doubled.
int send_status_msg(int sock, std::string_view message);
// "<vyr cmd='reload_request' url='%s'>" with every quote in the URL doubled.
int send_reload_request(int sock, std::string_view url);
// "<vyr cmd='start_send_page' url='%s'>" then page_header, two plain sends
// reported as "[send]"; nothing more after the first failure.
int send_page_start(int sock, std::string_view url);
