#pragma once
// One growable string per page writer, reused for every row of every page,
// and the memory every answer is gathered in; owned by main.
#include <string>

#include "protocol/connection.h"

struct PageBuffers {
  std::string bookmarks;
  std::string modify;
  std::string update;
  SendBuffer send;
};
