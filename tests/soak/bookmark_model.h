#pragma once
// What the server's store and file must hold after a run of requests: the
// same records, keys and counters, changed by the same rules, so that the
// file the server writes can be compared byte for byte with the model's.
#include <string>
#include <vector>

class BookmarkModel {
 public:
  struct Url {
    int key;
    int section;
    std::string url;
    std::string title;
  };
  struct Section {
    int key;
    std::string title;
  };

  // Starts from a file in the server's format, as the server's first load does.
  explicit BookmarkModel(std::string file);

  // Before every command: the server reloads its file when it holds no URLs
  // or no sections (or has loaded nothing yet).
  void refresh();
  void url_add(int section, const std::string& url, const std::string& title);
  void section_add(const std::string& title);
  void url_delete(int key);
  // Deletes the section and every URL filed under it.
  void section_delete(int key);
  void url_set_section(int key, int section);
  void url_set_title(int key, const std::string& title);
  void section_set_title(int key, const std::string& title);
  // Renumbers the sections and writes the file text.
  void save();

  const std::string& file() const { return file_; }
  const std::vector<Url>& urls() const { return urls_; }
  const std::vector<Section>& sections() const { return sections_; }

 private:
  void load();
  std::vector<Url> urls_;
  std::vector<Section> sections_;
  int url_counter_ = 0;
  int section_counter_ = 0;
  bool loaded_ = false;
  std::string file_;
};
