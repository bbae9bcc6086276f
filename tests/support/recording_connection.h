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
