#pragma once
// Counts the opens of /proc/net/tcp and tcp6 made in this test program, by
// wrapping the C library's fopen: the owner lookup must not scan those
// tables when netlink has answered.
namespace proc_reads {
int count();
}
