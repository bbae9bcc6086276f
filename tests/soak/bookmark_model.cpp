/*
 * Holds the bookmarks in two vectors and the file as one string. The edits change the vectors
 * alone; save() renumbers the sections and rebuilds the string, and refresh() parses it back
 * through load() when either vector is empty. An edit must therefore be followed by save() before
 * the next refresh(), or a reload may bring back the old state.
 */
#include "bookmark_model.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

BookmarkModel::BookmarkModel(std::string file) : file_(std::move(file)) {}

void BookmarkModel::refresh() {
  if (!loaded_ || urls_.empty() || sections_.empty()) load();
}

// Only files this model wrote (or the well-formed seed) are read back.
void BookmarkModel::load() {
  urls_.clear();
  sections_.clear();
  url_counter_ = section_counter_ = 0;
  std::istringstream in(file_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(":s", 0) == 0) {
      // The number in the line is ignored and the section's position becomes its key: a first
      // section line ":s5: Only" yields key 0.
      section_add(line.substr(line.find(' ', 2) + 1));
    } else if (line.rfind("s", 0) == 0) {
      // The title is all that follows the second space: "s1 u Bravo two" has a = 2 and b = 4,
      // giving section 1, URL "u" and title "Bravo two".
      const size_t a = line.find(' '), b = line.find(' ', a + 1);
      url_add(std::atoi(line.c_str() + 1), line.substr(a + 1, b - a - 1), line.substr(b + 1));
    }
  }
  loaded_ = true;
}

void BookmarkModel::url_add(int section, const std::string& url, const std::string& title) {
  urls_.push_back({++url_counter_, section, url, title});
}

void BookmarkModel::section_add(const std::string& title) { sections_.push_back({section_counter_++, title}); }

void BookmarkModel::url_delete(int key) {
  std::erase_if(urls_, [&](const Url& u) { return u.key == key; });
  if (urls_.empty()) url_counter_ = 0;
}

void BookmarkModel::section_delete(int key) {
  const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) { return s.key == key; });
  if (it != sections_.end()) {
    sections_.erase(it);
    std::erase_if(urls_, [&](const Url& u) { return u.section == key; });
    if (urls_.empty()) url_counter_ = 0;
  }
  if (sections_.empty()) section_counter_ = 0;
}

void BookmarkModel::url_set_section(int key, int section) {
  for (Url& u : urls_)
    if (u.key == key) u.section = section;
}

void BookmarkModel::url_set_title(int key, const std::string& title) {
  for (Url& u : urls_)
    if (u.key == key) u.title = title;
}

void BookmarkModel::section_set_title(int key, const std::string& title) {
  for (Section& s : sections_)
    if (s.key == key) s.title = title;
}

void BookmarkModel::save() {
  if (sections_.empty()) section_add("Unclassified");
  // Keys only ever shrink here and stay in list order, so no URL is moved twice.
  for (size_t i = 0; i < sections_.size(); ++i) {
    const int old_key = sections_[i].key, new_key = static_cast<int>(i);
    if (old_key == new_key) continue;
    for (Url& u : urls_)
      if (u.section == old_key) u.section = new_key;
    sections_[i].key = new_key;
  }
  std::string out;
  for (const Section& s : sections_) out += ":s" + std::to_string(s.key) + ": " + s.title + "\n";
  // URLs come out grouped by section, so a reload may give them other keys. One whose section does
  // not exist is left out yet stays in urls_.
  for (const Section& s : sections_)
    for (const Url& u : urls_)
      if (u.section == s.key) out += "s" + std::to_string(u.section) + " " + u.url + " " + u.title + "\n";
  file_ = out;
}
