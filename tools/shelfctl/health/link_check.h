#pragma once
// Visits web addresses to tell which still answer: many at a time, at most
// a few at once to one host, each with its own deadline. Redirects are
// followed here, one request a hop, so that a permanent move is told from a
// temporary one and every hop waits for a free place at its own host.
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class LinkStatus { OK, MOVED, GONE, ERROR };

struct LinkResult {
  LinkStatus status = LinkStatus::OK;
  // MOVED: the new address; GONE and ERROR: why ("HTTP 404", "timed out").
  std::string detail;
};

struct CheckSettings {
  int jobs = 16;      // requests at a time
  int per_host = 2;   // of them to one host
  std::chrono::milliseconds timeout{10000};  // a bookmark's, from its first request
  int redirects = 5;  // followed at most
};

// "ok", "moved", "gone" or "error".
std::string_view status_name(LinkStatus status);

// Whether the address is one to visit: its scheme is http or https.
bool is_web_address(std::string_view url);

// Called after each address is done, with the count done and the count
// found to be gone or in error so far.
using CheckProgress = std::function<void(size_t done, size_t problems)>;

// A result for each of `urls`, in their order. HEAD first; GET when the
// server refuses HEAD (405, 501), read no further than its headers.
std::vector<LinkResult> check_links(std::span<const std::string> urls, const CheckSettings& settings,
                                    const CheckProgress& progress);
