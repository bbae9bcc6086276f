// Two tabs of a real browser on the editing pages: headless Chromium renders
// the pages the server writes and submits their forms as a user does, while
// this test plays the browser's plug-in, passing each page request and each
// submitted form to the server as an open_url tag. The tab left showing a
// page from before the other tab's delete is refused and loses nothing; once
// reloaded, every form works.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "chromium.h"
#include "server_process.h"

namespace {

const std::string kFile =
    ":s0: Work\n:s1: News\n:s2: Recipes\n:s3: Family photos\n"
    "s0 http://work/ W\ns0 http://later/ L\ns1 http://news/ N\ns2 http://soup/ Soup\ns2 http://cake/ Cake\n"
    "s3 http://p1/ P1\ns3 http://p2/ P2\ns3 http://p3/ P3\n";

// Two frames of one page are the two tabs; what each was told is logged
// into the page, which Chromium prints when its time is up.
const std::string kTabs = R"(<!DOCTYPE html><html><body><pre id='log'></pre><script>
const log = (text) => { document.getElementById('log').textContent += text + '\n'; };
const tabs = {};
function open(name, path) {
  const next = new Promise((done) => {
    if (!tabs[name]) {
      tabs[name] = document.createElement('iframe');
      document.body.appendChild(tabs[name]);
    }
    tabs[name].addEventListener('load', done, {once: true});
  });
  tabs[name].src = path;
  return next;
}
const page = (name) => tabs[name].contentDocument;
// After a submit: the status line's text, or "reloaded" when the page came back.
function told(name) {
  const status = page(name).getElementById('status');
  return status ? status.textContent : 'reloaded';
}
// Picks the operation, marks the boxes in front of the links with these
// texts, fills the text fields, and clicks the submit button.
async function submit(name, operation, marks, fields) {
  const d = page(name);
  if (operation) d.querySelector('select[name=operation]').value = operation;
  for (const text of marks || []) {
    const link = [...d.querySelectorAll('a')].find((a) => a.textContent === text);
    link.closest('tr').querySelector('input[type=checkbox]').checked = true;
  }
  for (const [field, value] of Object.entries(fields || {})) d.querySelector('input[name=' + field + ']').value = value;
  const next = new Promise((done) => tabs[name].addEventListener('load', done, {once: true}));
  d.querySelector('input[type=submit]').click();
  await next;
  log(name + ' ' + (operation || page(name).title) + ': ' + told(name));
}
// The name of the text field that holds `title` on an update page.
function field_of(name, title) {
  return [...page(name).querySelectorAll('input[type=text]')].find((i) => i.value === title).name;
}
(async () => {
  await open('A', '/modify');
  await open('B', '/modify');
  await submit('B', 'delete', ['News']);
  await submit('A', 'delete', ['Recipes']);
  await open('A', '/modify');
  await submit('A', 'delete', ['Recipes']);
  await submit('A', 'move', ['Family photos', 'L']);
  await submit('A', 'modify', ['Work', 'W']);
  await submit('A', null, [], {[field_of('A', 'Work')]: 'Jobs', [field_of('A', 'W')]: 'Work site'});
  await submit('A', 'add_sec');
  await submit('A', null, [], {title: 'Later'});
  await submit('A', 'add_url', ['Later']);
  await submit('A', null, [], {title: 'Read', url: 'http://read.example/'});
  log('done');
})().catch((e) => log('script failed: ' + e));
</script></body></html>)";

// What the plug-in does with the server's answer: a page is shown, a reload
// request reloads the editing page, a status message goes to the status line.
std::string as_http(const std::string& answer) {
  const std::string header = "Content-type: text/html\n\n";
  if (answer.starts_with("<vyr cmd='start_send_page'")) {
    const size_t at = answer.find(header);
    return at == std::string::npos ? e2e::http_not_found() : e2e::http_page(answer.substr(at + header.size()));
  }
  if (answer == "<vyr cmd='reload_request' url='vyr:/bm/modify'>") return e2e::http_redirect("/modify");
  const std::string status = "<vyr cmd='send_status_message' msg='";
  if (answer.starts_with(status))
    return e2e::http_page("<html><body><p id='status'>" + answer.substr(status.size(), answer.size() - status.size() - 2) +
                          "</p></body></html>");
  return e2e::http_not_found();
}

std::string quotes_doubled(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out;
}

TEST(TwoTabs, TheStaleTabIsRefusedAndNothingIsLost) {
  ASSERT_EQ(access(e2e::kChromium, X_OK), 0) << e2e::kChromium << " is missing: tools/install-deps.sh installs it";
  e2e::ServerOptions options;
  options.files = {{".morvu/bm.txt", kFile}};
  e2e::ServerProcess server(options);
  ASSERT_TRUE(server.start()) << server.stderr_text();

  std::mutex m;
  std::vector<std::string> forwarded;
  e2e::WebSite site([&](const std::string& path) {
    if (path == "/") return e2e::http_page(kTabs);
    if (!path.starts_with("/modify")) return e2e::http_not_found();
    const std::string url = "vyr:/bm" + path;
    {
      std::lock_guard<std::mutex> hold(m);
      forwarded.push_back(url);
    }
    return as_http(e2e::exchange("<vyr cmd='open_url' url='" + quotes_doubled(url) + "'>"));
  });
  ASSERT_NE(site.port(), 0);

  const std::string log = server.home_path("chromium.log");
  EXPECT_EQ(e2e::run_chromium("http://127.0.0.1:" + std::to_string(site.port()) + "/", server.home_path("profile"),
                              log, 20000),
            0);
  const std::string dom = server.read_home_file("chromium.log");
  const std::string stale = "Sorry, the bookmarks have changed; reload the page!";
  EXPECT_NE(dom.find("B delete: reloaded\n"
                     "A delete: " + stale + "\n"
                     "A delete: reloaded\n"
                     "A move: reloaded\n"
                     "A modify: reloaded\n"
                     "A Bookmarks: reloaded\n"
                     "A add_sec: reloaded\n"
                     "A Bookmarks: reloaded\n"
                     "A add_url: reloaded\n"
                     "A Bookmarks: reloaded\n"
                     "done\n"),
            std::string::npos)
      << dom;
  // Every form the browser sent named the generation of the page it came
  // from, but the add-section form, which names no keys.
  for (const std::string& url : forwarded) {
    if (url.find('?') == std::string::npos) continue;
    EXPECT_EQ(url.find("&generation=") != std::string::npos, url.find("operation=add_section&") == std::string::npos)
        << url;
  }
  EXPECT_EQ(server.read_home_file(".morvu/bm.txt"),
            ":s0: Jobs\n:s1: Family photos\n:s2: Later\n"
            "s0 http://work/ Work site\n"
            "s1 http://later/ L\ns1 http://p1/ P1\ns1 http://p2/ P2\ns1 http://p3/ P3\n"
            "s2 http://read.example/ Read\n");
  EXPECT_TRUE(server.running()) << server.stderr_text();
}

}  // namespace
