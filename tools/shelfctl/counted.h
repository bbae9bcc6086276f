#pragma once
// A count with its noun, as the commands print one: "1 URL", "3 URLs".
#include <cstddef>
#include <string>

inline std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
