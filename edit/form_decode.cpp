#include "edit/query_scan.h"

void form_decode(std::string&) {}
