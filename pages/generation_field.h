#pragma once
// The editing forms that name keys also name the state of the store they
// show, so that a request from a page shown before another change can be
// told apart and refused.
#include <string>
#include <string_view>

#include "store/bm_store.h"

// `fragment` with "<input type='hidden' name='generation' value='G'>", G
// the store's generation, immediately before its submit button.
std::string with_generation_field(std::string_view fragment, const BmStore& store);
