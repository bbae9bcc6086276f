// A send that fails at any position of any page closes that connection
// only: what arrived before it stays, and the page goes on or stops as it
// must.
#include <gtest/gtest.h>

#include <functional>

#include "commands/open_url.h"
#include "pages/bookmarks_page.h"
#include "pages/fragments.h"
#include "pages/modify_pages.h"
#include "store/generation.h"
#include "tests/pages/expected_rows.h"
#include "tests/support/kept_query.h"
#include "tests/support/recording_connection.h"
#include "tests/support/test_stores.h"

namespace {

const std::string kPageError = "<HTML><body> Error on the bookmarks server...</body></html>";
constexpr std::string_view kModify = "vyr:/bm/modify";

struct Outcome {
  int pending_page;
};

// One request, written from a fresh copy of the state so that every run
// starts alike.
using Request = std::function<Outcome(Connection& conn)>;

struct Expectation {
  int pending_page;
  // The steps that stderr reports, one per failed send.
  std::string reports;
};

struct SweepCase {
  const char* name;
  Request request;
  // What a send that fails at position k, and every send after it, gives
  // on a page of n sends.
  std::function<Expectation(size_t k, size_t n)> expect;
};

Request modify_request(int pending) {
  return [pending](Connection& conn) {
    const BmStore store = small_store();
    EditState edit;
    edit.pending_page = pending;
    keep_update_query(edit, "vyr:/bm/modify?operation=modify&s0=on&s1=on&url1=on");
    PageBuffers bufs;
    serve_modify_url(store, edit, bufs, conn, kModify);
    return Outcome{edit.pending_page};
  };
}

std::string repeated(const std::string& step, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += step;
  return out;
}

// The start of every page goes out in two sends reported as "[send]".
Expectation start_failed(int pending) { return {pending, "[send]"}; }

const SweepCase kSweep[] = {
    {"bookmarks page",
     [](Connection& conn) {
       const BmStore store = small_store();
       ListingBuffers buf;
       serve_bookmarks_url(store, buf, conn, "vyr:/bm/");
       return Outcome{0};
     },
     [](size_t k, size_t) {
       // The error text cannot go out either once the peer is gone.
       return k < 2 ? start_failed(0) : Expectation{0, "[send_data_chunk][send]"};
     }},
    {"modify page", modify_request(PENDING_MODIFY),
     [](size_t k, size_t) {
       return k < 2 ? start_failed(PENDING_MODIFY) : Expectation{PENDING_MODIFY, "[send_data_chunk]"};
     }},
    {"add-section page", modify_request(PENDING_ADD_SECTION),
     [](size_t k, size_t) {
       return k < 2 ? start_failed(PENDING_ADD_SECTION)
                    : Expectation{PENDING_MODIFY, "[send_data_chunk]"};
     }},
    {"add-URL page", modify_request(PENDING_ADD_URL),
     [](size_t k, size_t) {
       return k < 2 ? start_failed(PENDING_ADD_URL) : Expectation{PENDING_MODIFY, "[send_data_chunk]"};
     }},
    {"update page", modify_request(PENDING_UPDATE),
     [](size_t k, size_t n) {
       if (k < 2) return start_failed(PENDING_UPDATE);
       if (k == 2) return Expectation{PENDING_MODIFY, "[send_data_chunk]"};
       // Past its header the form goes on: every later send fails and is reported.
       return Expectation{PENDING_MODIFY, repeated("[send_data_chunk]", n - k)};
     }},
};

// The bracketed step names of a run's stderr reports, in order.
std::string reported_steps(const std::string& err) {
  std::string steps;
  size_t line = 0;
  while (line < err.size()) {
    const size_t end = err.find('\n', line);
    const std::string text = err.substr(line, end == std::string::npos ? std::string::npos : end - line);
    if (text.starts_with("[")) steps += text.substr(0, text.find(']') + 1);
    if (end == std::string::npos) break;
    line = end + 1;
  }
  return steps;
}

TEST(SendFailure, AtEveryPositionOfEveryPage) {
  for (const SweepCase& sc : kSweep) {
    SCOPED_TRACE(sc.name);
    RecordingConnection whole;
    sc.request(whole);
    const Records full = whole.records();
    ASSERT_GE(full.size(), 3u);
    for (size_t k = 0; k < full.size(); ++k) {
      SCOPED_TRACE(k);
      RecordingConnection c = RecordingConnection::failing_at(k);
      ::testing::internal::CaptureStderr();
      const Outcome got = sc.request(c);
      const std::string err = ::testing::internal::GetCapturedStderr();
      const Expectation want = sc.expect(k, full.size());
      EXPECT_EQ(got.pending_page, want.pending_page);
      EXPECT_EQ(reported_steps(err), want.reports) << err;
      EXPECT_EQ(c.records(), Records(full.begin(), full.begin() + static_cast<long>(k)));
    }
  }
}

// A connection that refuses one long record but takes the short ones after
// it shows what a writer sends after its first failure.
constexpr size_t kLongest = 16384;
const std::string kLongTitle(kLongest + 1, 'L');

BmStore store_with_a_long_title() {
  BmStore s;
  s.section_add("One");
  s.url_add(0, "http://before.example/", "before");
  s.url_add(0, "http://long.example/", kLongTitle);
  s.url_add(0, "http://after.example/", "after");
  return s;
}

TEST(SendFailure, BookmarksPageStopsAndTheErrorTextFollows) {
  const BmStore store = store_with_a_long_title();
  ListingBuffers buf;
  RecordingConnection c = RecordingConnection::refusing_longer_than(kLongest);
  ::testing::internal::CaptureStderr();
  serve_bookmarks_url(store, buf, c, "vyr:/bm/");
  EXPECT_EQ(reported_steps(::testing::internal::GetCapturedStderr()), "[send_data_chunk]");
  const Records expected = {
      start_tag("vyr:/bm/"),
      kContentHeader,
      main_header,
      main_sections_start,
      main_link_row(0, "One"),
      main_sections_end,
      main_column_break,
      heading_row(0, "One"),
      main_url_line("http://before.example/", "before"),
      kPageError,
  };
  EXPECT_EQ(c.records(), expected);
}

TEST(SendFailure, ModifyPageStopsAtTheFirstFailedSend) {
  const BmStore store = store_with_a_long_title();
  ListingBuffers buf;
  RecordingConnection c = RecordingConnection::refusing_longer_than(kLongest);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(send_modify_page(store, buf, c), 1);
  ::testing::internal::GetCapturedStderr();
  const Records expected = {
      with_generation(modify_header, store_generation(store)),
      modify_sections_start,
      modify_link_row(0, "One"),
      modify_sections_end,
      modify_column_break,
      heading_row(0, "One"),
      modify_url_line(1, "http://before.example/", "before"),
  };
  EXPECT_EQ(c.records(), expected);
}

TEST(SendFailure, UpdatePagePassesOverAFailedRow) {
  const BmStore store = store_with_a_long_title();
  EditState edit;
  std::string buf;
  keep_update_query(edit, "vyr:/bm/modify?operation=modify&url1=on&url2=on&url3=on");
  RecordingConnection c = RecordingConnection::refusing_longer_than(kLongest);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(send_update_page(store, edit, buf, c), 1);
  EXPECT_EQ(reported_steps(::testing::internal::GetCapturedStderr()), "[send_data_chunk]");
  const Records expected = {
      update_header,
      subtitle_row("Update&nbsp;titles:"),
      update_list_start,
      update_url_line(1, "before", "http://before.example/"),
      update_url_line(3, "after", "http://after.example/"),
      update_list_end,
      with_generation(update_footer, store_generation(store)),
  };
  EXPECT_EQ(c.records(), expected);
}

}  // namespace
