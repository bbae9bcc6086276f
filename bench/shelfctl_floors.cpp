// shelfctl_floors_bench SHELFCTL DIR: shelfctl's readers and writers beside
// the floor of the same work, both measured in this run, on files made in DIR:
//   import --from chromium of 1M bookmarks, beside Python's json.load of the file;
//   list --json of 1M, beside plain list;
//   import --from firefox of 100k, beside the sqlite3 shell running the query;
//   a bookmark file of 1,000,000 nested folders, beside a flat one of its size.
// Each is the real program in a process of its own, best of its rounds, its
// peak memory the largest seen. Prints "row TARGET<TAB>MEASURED<TAB>LIMIT<TAB>
// VERDICT" lines for the table.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/fixture.h"
#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/formats/json_text.h"

namespace {
namespace fs = std::filesystem;
constexpr int kFolders = 1000;

struct Run {
  bool ok = false;
  double wall = 1e9;  // seconds, the best round
  double peak = 0;               // bytes, the largest round
};

// `argv` run `rounds` times with HOME=home, each round in a fresh account
// that holds a copy of `bm` if one is named; it must exit with
// `status_wanted`. This process stays small, so that the child's peak is
// the program's own and not a copy of this one's pages.
Run run(const std::vector<std::string>& argv, const std::string& home, int rounds, const std::string& bm = "",
        int status_wanted = 0) {
  Run r;
  r.ok = true;
  for (int i = 0; i < rounds && r.ok; ++i) {
    fs::remove_all(home);
    fs::create_directories(home + "/.morvu");
    if (!bm.empty()) fs::copy_file(bm, home + "/.morvu/bm.txt");
    const ChildRun c = run_child(argv, home);
    if (c.status != status_wanted) {
      r.ok = false;
      break;
    }
    r.wall = std::min(r.wall, c.wall);
    r.peak = std::max(r.peak, static_cast<double>(c.peak));
  }
  return r;
}

bool has_program(const char* name) {
  const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

void write_or_die(const std::string& path, const std::string& text) {
  if (write_file(path, text) != 0) {
    std::perror(path.c_str());
    _exit(1);
  }
}

// A Chromium Bookmarks file as the browser lays it out, 3 blanks a level:
// the fixture's bookmarks in kFolders folders on the bookmarks bar.
void write_chromium(const std::string& path, size_t n) {
  const Fixture f = make_fixture(n, 11);
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    std::perror(path.c_str());
    _exit(1);
  }
  size_t id = 10;
  std::string chunk;
  // One line of the node: its indent, then the parts in turn.
  const auto line = [&](size_t indent, std::initializer_list<std::string_view> parts) {
    chunk.append(indent, ' ');
    for (std::string_view p : parts) chunk.append(p);
    chunk += '\n';
  };
  const auto node_head = [&](size_t indent) {
    chunk += "{\n";
    line(indent + 3, {"\"date_added\": \"1344257978616", std::to_string(1000 + id % 9000), "\","});
    line(indent + 3, {"\"date_last_used\": \"0\","});
    line(indent + 3, {"\"guid\": \"3f88182f-89a5-4215-a15a-", std::to_string(100000000000 + id), "\","});
    line(indent + 3, {"\"id\": \"", std::to_string(id), "\","});
    line(indent + 3, {"\"meta_info\": {"});
    line(indent + 6, {"\"power_bookmark_meta\": \"\""});
    line(indent + 3, {"},"});
    ++id;
  };
  chunk += "{\n";
  line(3, {"\"checksum\": \"0f1e2d3c4b5a69788796a5b4c3d2e1f0\","});
  line(3, {"\"roots\": {"});
  line(6, {"\"bookmark_bar\": {"});
  chunk.append(9, ' ');
  chunk += "\"children\": [ ";
  size_t next = 0;
  std::string text;
  for (int folder = 0; folder < kFolders; ++folder) {
    if (folder) chunk += ", ";
    chunk += "{\n";
    chunk.append(12, ' ');
    chunk += "\"children\": [ ";
    const size_t until = (static_cast<size_t>(folder) + 1) * f.urls.size() / kFolders;
    for (bool first = true; next < until; ++next, first = false) {
      if (!first) chunk += ", ";
      node_head(15);
      text.clear();
      append_json_string(text, f.urls[next].title);
      line(18, {"\"name\": ", text, ","});
      line(18, {"\"type\": \"url\","});
      text.clear();
      append_json_string(text, f.urls[next].url);
      line(18, {"\"url\": ", text});
      chunk.append(15, ' ');
      chunk += "}";
    }
    chunk += " ],\n";
    line(12, {"\"date_added\": \"13442579786160776\","});
    line(12, {"\"date_modified\": \"0\","});
    line(12, {"\"guid\": \"a2\","});
    line(12, {"\"id\": \"", std::to_string(id++), "\","});
    line(12, {"\"name\": \"Folder ", std::to_string(folder), "\","});
    line(12, {"\"type\": \"folder\""});
    chunk.append(9, ' ');
    chunk += "}";
    std::fwrite(chunk.data(), 1, chunk.size(), out);
    chunk.clear();
  }
  chunk += " ],\n";
  line(9, {"\"date_added\": \"13442579786025198\","});
  line(9, {"\"guid\": \"0bc5d13f\","});
  line(9, {"\"id\": \"1\","});
  line(9, {"\"name\": \"Bookmarks bar\","});
  line(9, {"\"type\": \"folder\""});
  line(6, {"}"});
  line(3, {"},"});
  line(3, {"\"version\": 1"});
  line(0, {"}"});
  std::fwrite(chunk.data(), 1, chunk.size(), out);
  std::fclose(out);
}

// A browser's export of the fixture's `n` bookmarks.
std::string html_file(size_t n) {
  BmStore store;
  fill_store(store, make_fixture(n, 11));
  return write_bookmark_file(store);
}

constexpr const char* kFirefoxQuery =
    "SELECT b.id, b.type, b.parent, b.title, p.url, b.guid FROM moz_bookmarks b "
    "LEFT JOIN moz_places p ON p.id = b.fk ORDER BY b.parent, b.position, b.id";

// A places.sqlite of `n` bookmarks in kFolders folders of the toolbar,
// with the tables and index the import reads.
void write_places(const std::string& path, size_t n) {
  const Fixture f = make_fixture(n, 11);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(1);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL;"
               "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR);"
               "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
               " parent INTEGER, position INTEGER, title LONGVARCHAR, guid TEXT UNIQUE);"
               "CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);"
               "CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);"
               "BEGIN;"
               "INSERT INTO moz_bookmarks VALUES (1, 2, NULL, 0, 0, '', 'root________');"
               "INSERT INTO moz_bookmarks VALUES (2, 2, NULL, 1, 0, 'menu', 'menu________');"
               "INSERT INTO moz_bookmarks VALUES (3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____');",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* place = nullptr;
  sqlite3_stmt* mark = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO moz_places VALUES (?, ?, ?)", -1, &place, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO moz_bookmarks VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &mark, nullptr);
  const auto add = [&](int64_t id, int type, int64_t fk, int64_t parent, int64_t position, const std::string& title) {
    std::string guid = std::to_string(id);
    guid.insert(guid.begin(), 'g');
    sqlite3_bind_int64(mark, 1, id);
    sqlite3_bind_int(mark, 2, type);
    if (fk) sqlite3_bind_int64(mark, 3, fk); else sqlite3_bind_null(mark, 3);
    sqlite3_bind_int64(mark, 4, parent);
    sqlite3_bind_int64(mark, 5, position);
    sqlite3_bind_text(mark, 6, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(mark, 7, guid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(mark);
    sqlite3_reset(mark);
  };
  int64_t id = 10;
  size_t next = 0;
  for (int folder = 0; folder < kFolders; ++folder) {
    const int64_t folder_id = id++;
    add(folder_id, 2, 0, 3, folder, "Folder " + std::to_string(folder));
    const size_t until = (static_cast<size_t>(folder) + 1) * f.urls.size() / kFolders;
    for (int64_t position = 0; next < until; ++next, ++position) {
      const int64_t place_id = static_cast<int64_t>(next) + 1;
      sqlite3_bind_int64(place, 1, place_id);
      sqlite3_bind_text(place, 2, f.urls[next].url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(place, 3, f.urls[next].title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(place);
      sqlite3_reset(place);
      add(id++, 1, place_id, folder_id, position, f.urls[next].title);
    }
  }
  sqlite3_finalize(place);
  sqlite3_finalize(mark);
  sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Folders nested `depth` deep, each one line of 22 bytes, never closed.
std::string nested_file(size_t depth) {
  std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
  text.reserve(text.size() + depth * 22 + 64);
  for (size_t i = 0; i < depth; ++i) text += "<DT><H3>F</H3>\n<DL><p>\n";
  return text + "<DT><A HREF=\"https://deep.example/\">Deep</A>\n";
}

// Every file, made by a child of its own so that this process stays small.
void make_files(const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    fs::create_directories(dir + "/chromium");
    fs::create_directories(dir + "/firefox");
    write_chromium(dir + "/chromium/Bookmarks", 1000000);
    write_or_die(dir + "/bm-1m.txt", fixture_file_text(make_fixture(1000000)));
    write_places(dir + "/firefox/places.sqlite", 100000);
    const std::string nested = nested_file(1000000);
    write_or_die(dir + "/nested.html", nested);
    // As large as the nested file, in the browsers' flat layout.
    std::string flat = html_file(160000);
    flat.resize(flat.rfind('\n', nested.size()) + 1);
    write_or_die(dir + "/flat.html", flat);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the files could not be made in %s\n", dir.c_str());
    std::exit(1);
  }
}

std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}
std::string secs(double s) { return s < 1 ? fixed(s * 1e3, 0) + " ms" : fixed(s, 2) + " s"; }
std::string mb(double bytes) { return fixed(bytes / 1e6, 0) + " MB"; }
double size_of(const std::string& path) { return static_cast<double>(fs::file_size(path)); }

void row(const std::string& target, const std::string& measured, const std::string& limit, const char* verdict) {
  std::printf("row %s\t%s\t%s\t%s\n", target.c_str(), measured.c_str(), limit.c_str(), verdict);
}
const char* met(bool yes) { return yes ? "met" : "NOT MET"; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shelfctl_floors_bench SHELFCTL DIR\n");
    return 2;
  }
  const std::string shelfctl = argv[1], dir = argv[2], home = dir + "/home";
  make_files(dir);
  int failures = 0;
  const auto failed = [&](const std::string& target, const char* what) {
    row(target, std::string(what) + " failed", "-", "NOT MET");
    ++failures;
  };

  // Chromium beside Python.
  const std::string bookmarks = dir + "/chromium/Bookmarks";
  const double json_bytes = size_of(bookmarks);
  const Run chromium = run({shelfctl, "import", "--from", "chromium", bookmarks}, home, 3);
  if (!chromium.ok) {
    failed("import --from chromium, 1M", "the import");
  } else {
    row("import --from chromium, 1M (" + mb(json_bytes) + ")", secs(chromium.wall), "<= 1.5 s",
        met(chromium.wall <= 1.5));
    row("its peak memory vs the file", fixed(chromium.peak / json_bytes, 2) + " (" + mb(chromium.peak) + ")", "<= 1.5",
        met(chromium.peak <= 1.5 * json_bytes));
    if (!has_program("python3")) {
      row("import --from chromium vs Python's json.load", "python3 is missing: not measured", "<= 0.3", "-");
    } else {
      const Run python =
          run({"python3", "-c", "import json, sys; json.load(open(sys.argv[1], encoding='utf-8'))", bookmarks}, home, 3);
      if (!python.ok)
        failed("import --from chromium vs Python's json.load", "json.load");
      else
        row("import --from chromium vs Python's json.load",
            fixed(chromium.wall / python.wall, 2) + " (json.load " + secs(python.wall) + ", " + mb(python.peak) + ")",
            "<= 0.3", met(chromium.wall <= 0.3 * python.wall));
    }
  }

  // list --json beside list.
  const std::string bm = dir + "/bm-1m.txt";
  const Run plain = run({shelfctl, "list"}, home, 3, bm);
  const Run json = run({shelfctl, "list", "--json"}, home, 3, bm);
  if (!plain.ok || !json.ok)
    failed("list --json vs list, 1M", "a listing");
  else
    row("list --json vs list, 1M", fixed(json.wall / plain.wall, 2) + " (" + secs(json.wall) + " vs " +
        secs(plain.wall) + ")", "<= 1.5", met(json.wall <= 1.5 * plain.wall));

  // Firefox beside the sqlite3 shell.
  const std::string places = dir + "/firefox/places.sqlite";
  const Run firefox = run({shelfctl, "import", "--from", "firefox", dir + "/firefox"}, home, 5);
  if (!firefox.ok) {
    failed("import --from firefox vs sqlite3, 100k", "the import");
  } else if (!has_program("sqlite3")) {
    row("import --from firefox vs sqlite3, 100k", secs(firefox.wall) + "; sqlite3 is missing: not compared", "<= 1.5",
        "-");
  } else {
    const Run shell = run({"sqlite3", "-readonly", places, kFirefoxQuery}, home, 5);
    if (!shell.ok)
      failed("import --from firefox vs sqlite3, 100k", "the sqlite3 shell");
    else
      row("import --from firefox vs sqlite3, 100k", fixed(firefox.wall / shell.wall, 2) + " (" + secs(firefox.wall) +
          " vs " + secs(shell.wall) + ")", "<= 1.5", met(firefox.wall <= 1.5 * shell.wall));
  }

  // Depth costs no more than size: the nested file is refused.
  const Run nested = run({shelfctl, "import", dir + "/nested.html"}, home, 3, "", 1);
  const Run flat = run({shelfctl, "import", dir + "/flat.html"}, home, 3);
  const std::string deep = "1,000,000 nested folders (" + mb(size_of(dir + "/nested.html")) + ")";
  if (!nested.ok || !flat.ok)
    failed(deep, "an import");
  else
    row(deep, "refused in " + secs(nested.wall) + ", " + mb(nested.peak) + " (a flat file of its size: " +
                  secs(flat.wall) + ", " + mb(flat.peak) + ")",
        "<= 2 s", met(nested.wall <= 2));
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
