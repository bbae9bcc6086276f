#pragma once
// Titles and URLs that come in from a command or a form are made safe for
// the line-oriented file: CR and LF become spaces, and in a URL a space
// becomes "%20", so that what is saved reads back as the same record.
#include <string>
#include <string_view>

std::string clean_title(std::string_view title);
std::string clean_url(std::string_view url);
