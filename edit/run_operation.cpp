/*
 * Returns TAG_CLOSE for each call and leaves its arguments alone.
 */
#include "edit/run_operation.h"

TagResult run_operation(EditContext&, int, std::string_view) { return TAG_CLOSE; }
