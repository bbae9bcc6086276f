#pragma once
// Counts the netlink sockets opened in this test program, by wrapping the C
// library's socket: each owner lookup asks the kernel through one.
namespace netlink_asks {
int count();
}
