// shelfd_fixture N PATH: writes the bookmarks file of the N-URL fixture.
#include <cstdio>
#include <cstdlib>

#include "bench/fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shelfd_fixture N PATH\n");
    return 2;
  }
  const size_t n = std::strtoull(argv[1], nullptr, 10);
  if (write_file(argv[2], fixture_file_text(make_fixture(n))) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
