#pragma once
// A Connection that keeps each commit and each send_now as one record, so a
// test sees exactly how a writer cut its answer, and that can fail from call
// k on, as when the peer read k records and went away, or refuse one call
// that is too long while taking the shorter ones after it. A failure is
// reported under the step the real connection would name.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report.h"
#include "protocol/connection.h"

using Records = std::vector<std::string>;

class RecordingConnection final : public Connection {
 public:
  static RecordingConnection failing_at(size_t k) {
    RecordingConnection c;
    c.fail_from_ = k;
    return c;
  }
  static RecordingConnection refusing_longer_than(size_t longest) {
    RecordingConnection c;
    c.longest_ = longest;
    return c;
  }

  char* reserve(size_t n) override {
    room_.resize(n);
    return room_.data();
  }
  int commit(const char* end) override {
    // A writer that wrote past the room it asked for has overrun a buffer.
    if (end < room_.data() || end > room_.data() + room_.size()) std::abort();
    const int r = take(std::string_view(room_.data(), static_cast<size_t>(end - room_.data())), "[send_data_chunk]");
    unflushed_ = unflushed_ || r == 0;
    return r;
  }
  int flush() override {
    unflushed_ = false;
    return 0;
  }
  int send_now(std::string_view bytes, const char* step) override {
    unflushed_ = false;
    return take(bytes, step);
  }
  int send_ahead(std::string_view bytes, const char* step) override { return send_now(bytes, step); }

  // From the next call on every call fails, as when the peer went away.
  void lose_peer() { fail_from_ = calls_; }

  Records records() const { return records_; }
  // Whether every record written has been flushed since.
  bool all_flushed() const { return !unflushed_; }

 private:
  int take(std::string_view bytes, const char* step) {
    if (calls_++ >= fail_from_ || bytes.size() > longest_) {
      errno = EPIPE;
      report_error(step);
      return 1;
    }
    records_.emplace_back(bytes);
    return 0;
  }

  std::string room_;
  size_t fail_from_ = SIZE_MAX;
  size_t longest_ = SIZE_MAX;
  size_t calls_ = 0;
  bool unflushed_ = false;
  Records records_;
};

// The connection of a test's requests, used as a socket's far end is:
// records() gives what was sent since it was last asked, one string per
// send; after close_peer() every send fails as it does once the browser has
// gone.
class RecordingPeer {
 public:
  Connection& server() { return sent_; }
  Records records() {
    Records all = sent_.records();
    Records fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  void close_peer() { sent_.lose_peer(); }

 private:
  RecordingConnection sent_;
  size_t seen_ = 0;
};
