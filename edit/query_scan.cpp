#include "edit/query_scan.h"

void count_marks(std::string_view, int& sections, int& urls) { sections = urls = 0; }
