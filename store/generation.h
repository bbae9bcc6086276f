#pragma once
// The name of the state of the store that a page shows: 16 lowercase hex
// digits. It changes whenever a key could come to name another record or a
// record could change (a load, a save, every change kept in memory), and it
// is the same again after a restart on the same file with nothing unsaved.
#include <string>

#include "store/bm_store.h"

std::string store_generation(const BmStore& store);
