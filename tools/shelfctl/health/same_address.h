#pragma once
// When two bookmarks point at the same page: their addresses are equal once
// the scheme and the host are in lower case, a port that is the scheme's
// default is dropped and an empty path is "/". The rest, the fragment
// included, compares byte for byte.
#include <string>
#include <string_view>

std::string normal_address(std::string_view url);
