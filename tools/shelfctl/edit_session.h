#pragma once
// A change of the bookmarks file made as the server makes one, in a write
// transaction: under the writers' lock from the load it starts from to the
// save, through the store's own save, so that bm.txt.bak and the day's backup are kept, a
// running server shows it at its next request and an editing page shown
// before is stale. A hand edit saved meanwhile (it takes no lock) makes the
// change start again from it. A file with lines a save would lose is not
// changed; they are reported with their numbers.
#include <functional>

#include "store/bm_store.h"
#include "tools/shelfctl/command.h"

// Changes the store, saying in io.out what it changed, a line for each
// change; kExitOk to have it saved, else the exit status, with why in
// io.err, and nothing is saved. It may run more than once, each time on a
// fresh load; only what the saved run said is kept.
using StoreChange = std::function<int(BmStore& store, CommandIo& io)>;

int change_bookmarks(ShelfEnv& env, const StoreChange& change, CommandIo& io);
