/*
 * Answers each call with TAG_CLOSE and reads none of its arguments.
 */
#include "protocol/handle_tag.h"

TagResult handle_tag(Session&, int, const char*, int) { return TAG_CLOSE; }
