#pragma once
// The real file system on a day of the test's choosing: the clock the daily
// backups are dated by says noon, local time, of that day.
#include <ctime>

#include "platform/file_ops.h"

class FixedDate : public FileOpsWrapper {
 public:
  FixedDate() : FileOpsWrapper(posix_file_ops()) {}
  // `month` 1 to 12; a day past the month's end runs on into the next.
  void set(int year, int month, int day) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    now_ = mktime(&t);
  }
  time_t now() override { return now_; }

 private:
  time_t now_ = 0;
};
