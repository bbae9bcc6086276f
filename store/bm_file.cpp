/*
 * Returns constants without touching store or files: load and save 1, refresh 0.
 */
#include "store/bm_file.h"

std::optional<std::string> read_line(std::FILE*) { return std::nullopt; }
int bm_load(BmStore&, FileOps&) { return 1; }
int bm_save(BmStore&, FileOps&) { return 1; }
int bm_refresh(BmStore&, FileOps&) { return 0; }
void bm_convert_old(BmStore&, FileOps&) {}
