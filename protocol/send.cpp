#include "protocol/send.h"

#include <string>

#include "platform/report.h"
#include "platform/socket_layer.h"
#include "protocol/tag_codec.h"

namespace {
// "<vyr cmd='CMD' ATTR='VALUE'>" with the value's quotes doubled, so that
// every reader gets the value back whole.
std::string build_tag(std::string_view cmd, std::string_view attr, std::string_view value) {
  const auto quoted = quote_double(value, kQuoteChars);
  const std::string_view v = quoted ? std::string_view(*quoted) : value;
  std::string tag;
  tag.reserve(24 + cmd.size() + attr.size() + v.size());
  tag.append("<vyr cmd='").append(cmd).append("' ").append(attr).append("='");
  tag.append(v).append("'>");
  return tag;
}
}  // namespace

int send_data_chunk(int sock, const char* data, size_t count) {
  if (socket_send(sock, data, count) < 0) {
    report_error("[send_data_chunk]");
    return 1;
  }
  return 0;
}

int send_text(int sock, std::string_view text) { return send_data_chunk(sock, text.data(), text.size()); }

int send_status_msg(int sock, std::string_view message) {
  const std::string tag = build_tag("send_status_message", "msg", message);
  return send_data_chunk(sock, tag.data(), tag.size());
}

int send_reload_request(int sock, std::string_view url) {
  const std::string tag = build_tag("reload_request", "url", url);
  return send_data_chunk(sock, tag.data(), tag.size()) != 0 ? 1 : 0;
}

int send_page_start(int sock, std::string_view url) {
  const std::string tag = build_tag("start_send_page", "url", url);
  if (socket_send(sock, tag.data(), tag.size()) < 0) {
    report_error("[send]");
    return 1;
  }
  if (socket_send(sock, page_header.data(), page_header.size()) < 0) {
    report_error("[send]");
    return 1;
  }
  return 0;
}
