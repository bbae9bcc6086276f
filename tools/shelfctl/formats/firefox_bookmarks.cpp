#include "tools/shelfctl/formats/firefox_bookmarks.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <thread>

#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/big_page_allocator.h"
#include "platform/big_pages.h"
#include "platform/scratch_dir.h"
#include "platform/unique_fd.h"
#include "platform/whole_file.h"
#include "tools/shelfctl/failure.h"
#include "tools/shelfctl/formats/folder_tree.h"

namespace {
constexpr const char* kFirefoxStep = "[firefox]";

struct Row {
  int64_t id;
  int type;  // 1 bookmark, 2 folder, 3 separator
  std::string title;
  std::string url;
  std::string guid;
};

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

std::string column_text(sqlite3_stmt* s, int i) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// As many rows as the query will give, so that they are laid out once.
size_t row_count(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM moz_bookmarks", -1, &raw, nullptr) != SQLITE_OK) return 0;
  const std::unique_ptr<sqlite3_stmt, Closer> count(raw);
  return sqlite3_step(raw) == SQLITE_ROW ? static_cast<size_t>(sqlite3_column_int64(raw, 0)) : 0;
}

// The browser's names for its roots, which the file keeps as short words.
const char* root_name(const std::string& guid) {
  if (guid == "toolbar_____") return "Bookmarks Toolbar";
  if (guid == "unfiled_____") return "Other Bookmarks";
  if (guid == "mobile______") return "Mobile Bookmarks";
  return nullptr;
}

// The rows in the query's order, so that the children of a folder stand
// side by side in its position order; `children` maps a folder's id to
// where they start and how many there are.
struct Rows {
  std::vector<Row, BigPageAllocator<Row>> rows;
  std::unordered_map<int64_t, std::pair<size_t, size_t>> children;
};

// Each bookmark's texts are moved into the tree: every row is met once.
void walk(Rows& all, const Row& root, FolderTree& tree, bool as_folder) {
  struct Frame {
    size_t next, end;
    bool folder;
  };
  const auto frame_of = [&](int64_t id, bool folder) {
    const auto it = all.children.find(id);
    if (it == all.children.end()) return Frame{0, 0, folder};
    return Frame{it->second.first, it->second.first + it->second.second, folder};
  };
  const char* name = root_name(root.guid);
  if (as_folder) tree.enter(tree.folder(name ? name : root.title));
  std::vector<Frame> stack{frame_of(root.id, as_folder)};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.end) {
      if (f.folder) tree.leave();
      stack.pop_back();
      continue;
    }
    Row& r = all.rows[f.next++];
    if (r.type == 1) {
      tree.bookmark(std::move(r.url), std::move(r.title));
    } else if (r.type == 2) {
      tree.enter(tree.folder(r.title));
      stack.push_back(frame_of(r.id, true));
    }
  }
}

StepStatus copy(FileOps& files, const std::string& from, const std::string& to, bool must_exist) {
  const StepStatus s = copy_whole_file(files, from, to);
  if (s.ok()) return s;
  if (s.error == ENOENT && s.path == from)
    return must_exist ? step_refused(kFirefoxStep, "cannot read " + from + ": no such file") : StepStatus{};
  return step_refused(kFirefoxStep, failure_text("cannot copy", s));
}

// What tells a file changed: its inode, size and times; none when absent.
struct Seen {
  bool exists = false;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};

  bool operator==(const Seen& o) const {
    return exists == o.exists && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Seen seen(FileOps& files, const std::string& path) {
  struct stat st {};
  if (files.stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A browser that writes the database meanwhile changes it or its log.
constexpr int kCopyRounds = 5;

// A rollback journal that holds anything beside the database is a
// writer's transaction in progress, whose half-written pages no copy can be
// trusted with.
bool in_a_change(FileOps& files, const std::string& places) { return seen(files, places + "-journal").size > 0; }

// Memory for the bytes of a database, faulted in a few large pages at a time.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { big_pages_free(data_, mapped_); }
  bool resize(size_t size) {
    if (size > mapped_) {
      big_pages_free(data_, mapped_);
      mapped_ = big_pages_size(size);
      data_ = static_cast<unsigned char*>(big_pages_alloc(mapped_));
      if (!data_) mapped_ = 0;
    }
    size_ = data_ ? size : 0;
    return data_ || size == 0;
  }
  unsigned char* data() { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0, mapped_ = 0;
};

// The kernel clears each large page when it is first touched, which for a
// database of tens of megabytes takes longer than reading it: the pages are
// touched side by side, a share each, before the read fills them.
void fault_in(Bytes& bytes) {
  constexpr size_t kMostSides = 8;
  const size_t pages = (bytes.size() + kBigPage - 1) / kBigPage;
  const size_t sides = std::min({pages, kMostSides, static_cast<size_t>(std::thread::hardware_concurrency())});
  if (sides < 2) return;
  const auto touch = [&bytes, pages, sides](size_t side) {
    for (size_t page = side; page < pages; page += sides) bytes.data()[page * kBigPage] = 0;
  };
  std::vector<std::future<void>> running;
  // Where no thread can be had, a share is touched when it is waited for.
  for (size_t side = 1; side < sides; ++side)
    running.push_back(std::async(std::launch::async | std::launch::deferred, touch, side));
  touch(0);
  for (std::future<void>& f : running) f.get();
}

// The bytes of the database, read whole; a file cut short meanwhile is
// told by the look after the read.
StepStatus read_whole(FileOps& files, const std::string& path, Bytes& bytes) {
  const UniqueFd fd(files, files.open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return step_failed("[open]", path);
  struct stat st {};
  if (files.fstat(fd.get(), &st) != 0) return step_failed("[fstat]", path);
  if (!bytes.resize(static_cast<size_t>(st.st_size))) return step_error("[mmap]", ENOMEM, path);
  fault_in(bytes);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = files.read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return step_failed("[read]", path);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return {};
}

// A snapshot of the database: its bytes in memory where its write-ahead log
// holds nothing, as after the browser closed it; else copies of both files.
struct Snapshot {
  Bytes bytes;
  bool in_memory = false;
};

// The database and its write-ahead log taken as one snapshot: one during
// which either changed is taken again.
StepStatus take_snapshot(FileOps& files, const std::string& places, const std::string& copied, Snapshot& snapshot) {
  for (int round = 0; round < kCopyRounds && !in_a_change(files, places); ++round) {
    const Seen db = seen(files, places), wal = seen(files, places + "-wal");
    snapshot.in_memory = db.exists && wal.size == 0;
    if (snapshot.in_memory) {
      if (StepStatus s = read_whole(files, places, snapshot.bytes); !s.ok())
        return step_refused(kFirefoxStep, failure_text("cannot read", s));
    } else {
      if (StepStatus s = copy(files, places, copied, true); !s.ok()) return s;
      if (StepStatus s = copy(files, places + "-wal", copied + "-wal", false); !s.ok()) return s;
    }
    if (db == seen(files, places) && wal == seen(files, places + "-wal") && !in_a_change(files, places)) return {};
  }
  return step_refused(kFirefoxStep, places + " is in use (close Firefox or try again)");
}

// The snapshot opened read-only. The bytes are the database's main file
// alone, so a header that names a write-ahead log is made to name none.
int open_snapshot(Snapshot& snapshot, const std::string& copied, sqlite3** db) {
  if (!snapshot.in_memory)
    return sqlite3_open_v2(copied.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const int opened = sqlite3_open_v2(":memory:", db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) return opened;
  Bytes& b = snapshot.bytes;
  if (b.size() == 0) return SQLITE_OK;  // as empty as a database without tables
  constexpr size_t kVersionsAt = 18;  // the versions to write and to read with: 2 for a log
  if (b.size() > kVersionsAt + 1 && b.data()[kVersionsAt] == 2 && b.data()[kVersionsAt + 1] == 2)
    b.data()[kVersionsAt] = b.data()[kVersionsAt + 1] = 1;
  const auto size = static_cast<sqlite3_int64>(b.size());
  return sqlite3_deserialize(*db, "main", b.data(), size, size, SQLITE_DESERIALIZE_READONLY);
}
}  // namespace

StepStatus read_firefox_bookmarks(FileOps& files, const std::string& temp_dir, const std::string& places,
                                  FileRead& result) {
  // The copy's folder goes with the copy.
  const ScratchDir dir(files, temp_dir, "shelfctl-places");
  if (!dir.status().ok()) return step_refused(kFirefoxStep, "cannot make a folder for a copy of " + places);
  const std::string copied = dir.path() + "/places.sqlite";
  Snapshot snapshot;
  if (StepStatus s = take_snapshot(files, places, copied, snapshot); !s.ok()) return s;

  sqlite3* raw = nullptr;
  const int opened = open_snapshot(snapshot, copied, &raw);
  std::unique_ptr<sqlite3, Closer> db(raw);
  const auto failed = [&] {
    return step_refused(kFirefoxStep,
                        places + " cannot be read: " + (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(opened)));
  };
  if (opened != SQLITE_OK) return failed();
  sqlite3_stmt* raw_stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(),
                         "SELECT b.id, b.type, b.parent, b.title, p.url, b.guid FROM moz_bookmarks b "
                         "LEFT JOIN moz_places p ON p.id = b.fk ORDER BY b.parent, b.position, b.id",
                         -1, &raw_stmt, nullptr) != SQLITE_OK)
    return failed();
  std::unique_ptr<sqlite3_stmt, Closer> stmt(raw_stmt);
  Rows all;
  all.rows.reserve(row_count(db.get()));
  int64_t root_id = -1, parent_before = 0;
  size_t first_child = 0;
  int step;
  while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = stmt.get();
    const int type = sqlite3_column_int(row, 1);
    // Only folders need their guid: the roots are known by it.
    Row r{sqlite3_column_int64(row, 0), type, column_text(row, 3), type == 1 ? column_text(row, 4) : "",
          type == 2 ? column_text(row, 5) : ""};
    const int64_t parent = sqlite3_column_int64(row, 2);
    if (r.guid == "root________") root_id = r.id;
    if (all.rows.empty() || parent != parent_before) {
      if (!all.rows.empty()) all.children[parent_before] = {first_child, all.rows.size() - first_child};
      first_child = all.rows.size();
    }
    parent_before = parent;
    all.rows.push_back(std::move(r));
  }
  if (step != SQLITE_DONE) return failed();
  if (!all.rows.empty()) all.children[parent_before] = {first_child, all.rows.size() - first_child};
  std::map<std::string, Row> roots;  // by guid
  if (const auto it = all.children.find(root_id); it != all.children.end())
    for (size_t i = it->second.first; i < it->second.first + it->second.second; ++i)
      roots.emplace(all.rows[i].guid, all.rows[i]);

  result = FileRead();
  result.entries.reserve(all.rows.size());
  FolderTree tree(result);
  if (const auto menu = roots.find("menu________"); menu != roots.end()) walk(all, menu->second, tree, false);
  for (const char* guid : {"toolbar_____", "unfiled_____", "mobile______"}) {
    const auto root = roots.find(guid);
    if (root == roots.end() || !all.children.count(root->second.id)) continue;
    walk(all, root->second, tree, true);
  }
  return {};
}

std::optional<std::string> firefox_default_profile(FileOps& files, const std::string& home) {
  for (const char* base : {"/.mozilla/firefox", "/.config/mozilla/firefox"}) {
    const std::string dir = home + base;
    std::string text;
    if (!read_whole_file(files, dir + "/profiles.ini", text).ok()) continue;
    std::istringstream ini(text);
    // The install's own choice comes first, then the profile marked default,
    // then the first one listed.
    std::string section, path, install_default, marked, first;
    bool relative = true, is_default = false;
    const auto end_profile = [&] {
      if (path.empty()) return;
      const std::string full = relative ? dir + "/" + path : path;
      if (first.empty()) first = full;
      if (is_default && marked.empty()) marked = full;
    };
    std::string line;
    while (std::getline(ini, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.starts_with("[")) {
        if (section.starts_with("Profile")) end_profile();
        section = line.substr(1, line.find(']') - 1);
        path.clear();
        relative = true;
        is_default = false;
        continue;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (section.starts_with("Install") && key == "Default" && install_default.empty())
        install_default = value.starts_with("/") ? value : dir + "/" + value;
      if (!section.starts_with("Profile")) continue;
      if (key == "Path") path = value;
      if (key == "IsRelative") relative = value != "0";
      if (key == "Default") is_default = value == "1";
    }
    if (section.starts_with("Profile")) end_profile();
    for (const std::string* p : {&install_default, &marked, &first})
      if (!p->empty()) return *p;
  }
  return std::nullopt;
}
