// A soak of the real server: many mixed requests (pages, add_bookmark and
// every edit, with their follow-up forms) over loopback, checked against a
// model of the bookmarks. At the end the file must hold exactly what the
// model holds, the server's descriptors must be back to their count at the
// start, and its resident memory must not have grown by more than a tenth
// since warm-up. Every request is one the server answers and closes: a
// kept-open connection that the client closes would end the server.
//
//   shelfd_soak [--seconds S] [--requests N]   (either bound ends the run)
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "bookmark_model.h"
#include "server_process.h"

namespace {
using Clock = std::chrono::steady_clock;

// Given to both the server's file and the model, so the two start equal. It is already in the form
// save() writes, with section keys 0 to 2 in order.
constexpr const char* kSeed =
    ":s0: Unclassified\n:s1: News\n:s2: Tech stuff\n"
    "s0 http://a.example/ Alpha\ns1 http://b.example/x?y=1 Bravo two\ns2 http://c.example/ Charlie\n";
constexpr std::string_view kReload = "<vyr cmd='reload_request' url='vyr:/bm/modify'>";
constexpr std::string_view kAdded = "<vyr cmd='send_status_message' msg='Added bookmark!'>";
constexpr std::string_view kNoOp = "<vyr cmd='send_status_message' msg='No operation, just do nothing!'>";

// Finds the line that starts with the field name, colon included, and lets atol skip the blanks
// and stop before the unit. Gives -1 when the file or the field is not there.
long status_kb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// Counts the entries of the process's fd directory, leaving out "." and "..". The descriptor
// opendir takes belongs to this process, not to the one counted. Gives -1 when the directory
// cannot be opened.
int open_fds(pid_t pid) {
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (d == nullptr) return -1;
  int n = 0;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// "+" for each space, as a browser encodes a form value without specials.
std::string form_encoded(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '+';
  return s;
}

class Soak {
 public:
  // The server is held by reference and must outlive this object.
  Soak(e2e::ServerProcess& server, unsigned seed) : server_(server), model_(kSeed), rng_(seed) {}

  // One step of the mix: one request, or an edit with its follow-up form.
  bool step() {
    // Reload before taking the sizes: a list that the last edit emptied may fill again from the
    // file, and the choices below depend on the counts.
    model_.refresh();
    const size_t urls = model_.urls().size(), sections = model_.sections().size();
    // A roll whose size condition fails falls through to the next line that accepts it. With 120
    // URLs a roll of 25 adds a section if there are fewer than 12, and otherwise deletes one. The
    // bounds keep at least 3 sections, so section 0 is there for add_bookmark().
    const int roll = pick(100);
    if (roll < 15) return page();
    if (roll < 20) return modify_page();
    if (roll < 22) return refused();
    if (roll < 42 && urls < 120) return add_bookmark();
    if (roll < 52 && urls < 120) return add_url();
    if (roll < 58 && sections < 12) return add_section();
    if (roll < 61 && sections > 3) return delete_section();
    if (roll < 75 && urls > 40) return delete_urls();
    if (roll < 88 && urls > 0) return move();
    if (urls > 0) return retitle();
    return add_bookmark();
  }

  bool file_matches() const { return server_.read_home_file(".morvu/bm.txt") == model_.file(); }
  // Where the file and the model part, for the failure report.
  std::string file_difference() const {
    const std::string file = server_.read_home_file(".morvu/bm.txt");
    size_t i = 0;
    while (i < file.size() && i < model_.file().size() && file[i] == model_.file()[i]) ++i;
    const size_t from = file.rfind('\n', i) == std::string::npos ? 0 : file.rfind('\n', i) + 1;
    return "after request " + std::to_string(requests_) + " (" + last_tag_ + "): the file has\n" +
           file.substr(from, 200) + "\nwhere the model has\n" + model_.file().substr(from, 200);
  }
  const std::string& failure() const { return failure_; }
  long requests() const { return requests_; }
  const BookmarkModel& model() const { return model_; }

 private:
  // Both ends are included, so the result runs from 0 to n - 1 and n must be at least 1. url_key()
  // and section_key() therefore need a list that is not empty.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  int url_key() { return model_.urls()[static_cast<size_t>(pick(static_cast<int>(model_.urls().size())))].key; }
  int section_key() {
    return model_.sections()[static_cast<size_t>(pick(static_cast<int>(model_.sections().size())))].key;
  }
  // The running number makes each title new, for example "fox 17", so a retitle really changes the
  // text. The space in it puts form_encoded() to use.
  std::string word() {
    static constexpr const char* kWords[] = {"alpha", "Bravo", "charlie", "Delta", "echo", "fox", "golf", "Hotel"};
    return kWords[pick(8)] + std::string(" ") + std::to_string(++names_);
  }

  // One exchange; the answer must begin with `expect`.
  bool request(const std::string& tag, std::string_view expect, bool exact) {
    ++requests_;
    last_tag_ = tag;
    const std::string answer = e2e::exchange(tag);
    // Fixed status answers are compared whole; for pages just the opening is compared, because a
    // body follows it.
    const bool ok = exact ? answer == expect : answer.compare(0, expect.size(), expect) == 0;
    if (!ok) failure_ = "request " + std::to_string(requests_) + " " + tag + " got: " + answer.substr(0, 300);
    return ok;
  }
  bool open(const std::string& url, std::string_view expect, bool exact) {
    return request("<vyr cmd='open_url' url='" + url + "'>", expect, exact);
  }
  bool edit(const std::string& query) {
    // The model has to reload at the same moments as the server, once before each command, or
    // their counters and keys would drift apart.
    model_.refresh();
    return open("vyr:/bm/modify?" + query, kReload, true);
  }
  // The follow-up form the last edit made due.
  bool follow_up() {
    model_.refresh();
    return open("vyr:/bm/modify", "<vyr cmd='start_send_page' url='vyr:/bm/modify'>", false);
  }

  bool page() {
    model_.refresh();
    const std::string url = "http://page.example/" + std::to_string(pick(1000));
    return open(url, "<vyr cmd='start_send_page' url='" + url + "'>Content-type: text/html\n\n", false);
  }
  bool modify_page() { return follow_up(); }
  // The model is refreshed but not changed, so the file check after the step also shows that the
  // server wrote nothing different.
  bool refused() {
    model_.refresh();
    return open("vyr:/bm/modify?operation=none&submit=submit.", kNoOp, true);
  }
  bool add_bookmark() {
    model_.refresh();
    const std::string url = "http://site.example/" + std::to_string(++names_) + "?q=" + std::to_string(pick(99));
    // About one title in ten is empty, which the server must store as "(Untitled)"; the request
    // still sends the empty one.
    const std::string title = pick(10) == 0 ? "" : word();
    model_.url_add(0, url, title.empty() ? "(Untitled)" : title);
    model_.save();
    return request("<vyr cmd='add_bookmark' url='" + url + "' title='" + title + "'>", kAdded, true);
  }
  bool add_url() {
    // The key stays valid through the two requests below: they change nothing in the model, and
    // since the file was saved with keys 0 to n - 1, a reload gives the same ones.
    const int target = section_key();
    if (!edit("operation=add_url&submit=submit.&s" + std::to_string(target) + "=on")) return false;
    if (!follow_up()) return false;
    const std::string n = std::to_string(++names_), title = word();
    model_.refresh();
    model_.url_add(target, "http://added.example/" + n, title);
    model_.save();
    // This form names no section: the server has to remember the one ticked in the first request.
    // The URL is written already percent-encoded, as form_encoded() handles spaces alone.
    return edit("operation=add_url2&title=" + form_encoded(title) + "&url=http%3A%2F%2Fadded.example%2F" + n +
                "&submit=submit.");
  }
  bool add_section() {
    if (!edit("operation=add_sec&submit=submit.")) return false;
    if (!follow_up()) return false;
    const std::string title = word();
    // The form page was a command of its own, so the model refreshes once more before the change
    // that the next request will cause.
    model_.refresh();
    model_.section_add(title);
    model_.save();
    return edit("operation=add_section&title=" + form_encoded(title) + "&submit=submit.");
  }
  bool delete_section() {
    model_.refresh();
    const int s = section_key();
    // Now and then a URL of another section and a key that names nothing.
    std::string query = "operation=delete&submit=submit.&s" + std::to_string(s) + "=on";
    // Delete the section from the model first, so that url_key() can only draw a URL that the
    // cascade has left.
    model_.section_delete(s);
    if (pick(2) == 0 && !model_.urls().empty()) {
      const int u = url_key();
      query += "&url" + std::to_string(u) + "=on";
      model_.url_delete(u);
    }
    if (pick(4) == 0) query += "&url999999=on";
    // Save once, after all deletions. Saving renumbers the sections, while the query carries the
    // keys that were valid before it.
    model_.save();
    return edit(query);
  }
  bool delete_urls() {
    model_.refresh();
    std::string query = "operation=delete&submit=submit.";
    // Takes one to three URLs. Each leaves the model before the next is drawn, so no key appears
    // twice in the query.
    for (int i = 1 + pick(3); i > 0 && !model_.urls().empty(); --i) {
      const int u = url_key();
      query += "&url" + std::to_string(u) + "=on";
      model_.url_delete(u);
    }
    model_.save();
    return edit(query);
  }
  bool move() {
    model_.refresh();
    const int target = section_key();
    std::string query = "operation=move&submit=submit.&s" + std::to_string(target) + "=on";
    // The same URL may be drawn twice here; that does no harm, since both moves have the same
    // target.
    for (int i = 1 + pick(3); i > 0; --i) {
      const int u = url_key();
      query += "&url" + std::to_string(u) + "=on";
      model_.url_set_section(u, target);
    }
    model_.save();
    return edit(query);
  }
  bool retitle() {
    // Both keys are drawn before the form is asked for, because the first request ticks them and
    // the last one builds its field names from them, such as "s2" and "title14".
    const int s = section_key(), u = url_key();
    if (!edit("operation=modify&submit=submit.&s" + std::to_string(s) + "=on&url" + std::to_string(u) + "=on"))
      return false;
    if (!follow_up()) return false;
    const std::string st = word(), ut = word();
    model_.refresh();
    model_.section_set_title(s, st);
    model_.url_set_title(u, ut);
    model_.save();
    return edit("operation=modify2&s" + std::to_string(s) + "=" + form_encoded(st) + "&title" + std::to_string(u) +
                "=" + form_encoded(ut) + "&submit=submit.");
  }

  e2e::ServerProcess& server_;
  BookmarkModel model_;
  // Seeded with a constant by main(), so a failing run can be repeated with the same choices.
  std::mt19937 rng_;
  long requests_ = 0;
  int names_ = 0;
  std::string failure_;
  std::string last_tag_;
};

int fail(const std::string& why) {
  std::fprintf(stderr, "soak: FAILED: %s\n", why.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  long max_requests = 0;
  // Arguments are read in pairs; a last option without a value is ignored. Zero means that the
  // bound is not set.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--requests") == 0) max_requests = std::atol(argv[i + 1]);
  }
  if (seconds <= 0 && max_requests <= 0) seconds = 90;

  e2e::enter_private_world("shelfd_soak");
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", kSeed}};
  e2e::ServerProcess server(options);
  if (!server.start()) return fail("the server did not start: " + server.stderr_text());
  const pid_t pid = server.pid();
  // Taken before the first request, as the figure the count at the end must equal.
  const int fds_start = open_fds(pid);

  Soak soak(server, 20261222);
  const auto t0 = Clock::now();
  // Asked between steps, so the request bound can be passed slightly: at 499 of 500 an add_url()
  // step still makes its three requests and ends at 502. With --requests alone, seconds stays 0
  // and time never ends the run.
  const auto done = [&] {
    if (max_requests > 0 && soak.requests() >= max_requests) return true;
    return seconds > 0 && std::chrono::duration<double>(Clock::now() - t0).count() >= seconds;
  };
  // Warm-up: the store reaches its working size and the page buffers theirs.
  long rss_warm = -1, warm_requests = 0;
  while (!done()) {
    if (!soak.step()) return fail(soak.failure());
    // Comparing after every step pins a difference to the step that caused it.
    if (!soak.file_matches()) return fail(soak.file_difference());
    // Sampled once, after 2000 requests or a fifth of the request bound, whichever comes first:
    // 1000 for --requests 5000, 2000 for --requests 20000. A run that ends before that keeps -1
    // and fails the memory check.
    if (rss_warm < 0 && (soak.requests() >= 2000 || (max_requests > 0 && soak.requests() >= max_requests / 5))) {
      rss_warm = status_kb(pid, "VmRSS:");
      warm_requests = soak.requests();
    }
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  const long rss_end = status_kb(pid, "VmRSS:");
  const int fds_end = open_fds(pid);
  std::printf("soak: %ld requests in %.1f s (%.0f/s); %zu URLs in %zu sections at the end\n", soak.requests(),
              elapsed, static_cast<double>(soak.requests()) / elapsed, soak.model().urls().size(),
              soak.model().sections().size());
  std::printf("soak: VmRSS %ld kB after warm-up (%ld requests), %ld kB at the end (%+.1f%%), VmHWM %ld kB\n",
              rss_warm, warm_requests, rss_end, 100.0 * static_cast<double>(rss_end - rss_warm) / rss_warm,
              status_kb(pid, "VmHWM:"));
  std::printf("soak: open descriptors %d at the start, %d at the end\n", fds_start, fds_end);

  // Checked first, because a server that has ended would also upset the descriptor and memory
  // figures and be reported as a leak.
  if (!server.running()) return fail("the server ended: " + server.stderr_text());
  if (!soak.file_matches()) return fail(soak.file_difference());
  if (fds_end != fds_start) return fail("descriptors leaked");
  // The tenth is taken in whole kB: 10000 after warm-up allows up to 11000 at the end.
  if (rss_warm <= 0 || rss_end > rss_warm + rss_warm / 10) return fail("resident memory grew by more than 10%");
  if (!server.stderr_text().empty()) return fail("the server reported: " + server.stderr_text());
  // 15 is the number of SIGTERM.
  if (server.stop() != 15) return fail("the server did not stop on SIGTERM");
  std::printf("soak: passed\n");
  return 0;
}
