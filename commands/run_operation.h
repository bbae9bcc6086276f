#pragma once
// The entry for "vyr:/bm/modify?" requests: validate by the marks the request
// holds, refuse in the status line, or carry the edit out (or make its
// follow-up form due) and ask the browser to reload "vyr:/bm/modify".
#include <string_view>

#include "edit/operations.h"
#include "protocol/tag_result.h"

// 0 when the request may go ahead; TAG_CLOSE when it was refused.
int check_operation(int conn, std::string_view url);
TagResult run_operation(EditContext& cx, int conn, std::string_view url);
