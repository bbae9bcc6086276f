#pragma once
// The editing requests the benchmarks send, as the forms would submit them,
// marking keys spread evenly over the fixture's store.
#include <cstddef>
#include <string>

#include "bench/fixture.h"

// "operation=modify&" marking `marks` records: one in ten a section, the rest URLs.
std::string modify_request(const Fixture& f, size_t marks);
// "operation=delete&" marking the section that holds 1% of the URLs.
std::string delete_section_request(const Fixture& f);
// "operation=delete&" marking `count` URLs.
std::string delete_urls_request(const Fixture& f, size_t count);
// "operation=move&" of `count` URLs into the second section.
std::string move_request(const Fixture& f, size_t count);
// "operation=modify2&" with a new title for each of `count` URLs.
std::string update_request(const Fixture& f, size_t count);
