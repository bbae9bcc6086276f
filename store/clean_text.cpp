/*
 * Both work byte by byte on a copy: a title keeps its length, while "a b\n" as a URL becomes
 * "a%20b%20".
 */
#include "store/clean_text.h"

std::string clean_title(std::string_view title) {
  std::string out(title);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

std::string clean_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == ' ' || c == '\r' || c == '\n')
      out += "%20";
    else
      out += c;
  }
  return out;
}
