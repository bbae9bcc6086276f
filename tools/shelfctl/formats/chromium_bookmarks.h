#pragma once
// The bookmarks of a Chromium-family profile (Chromium, Chrome, Brave,
// Vivaldi and Edge keep the same format): the JSON file "Bookmarks" in the
// profile's folder, whose roots (the bookmarks bar, other and mobile
// bookmarks) hold folders and URLs. Each root that holds anything becomes
// a folder of its own name.
#include <string>
#include <string_view>

#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/formats/read_input.h"

// The entries of the file's text, which it takes to let it go early;
// PARSE_FAILED when it is no such JSON, NOT_UTF8 with where, when it is no
// UTF-8.
FileRead read_chromium_bookmarks(InputText json);
FileRead read_chromium_bookmarks(std::string_view json);

// The folder of the profile the browser last used, under ~/.config/chromium.
std::string chromium_default_profile(FileOps& files, const std::string& home);
