/*
 * Splits a fragment at its first submit button and joins it again around a hidden field.
 */
#include "pages/generation_field.h"

#include "store/generation.h"

namespace {
constexpr std::string_view kSubmit = "<input type='submit'";
}  // namespace

std::string with_generation_field(std::string_view fragment, const BmStore& store) {
  // Without a button, at is npos: the whole fragment is copied and the field ends it.
  const size_t at = fragment.find(kSubmit);
  std::string out(fragment.substr(0, at));
  out.append("<input type='hidden' name='generation' value='").append(store_generation(store)).append("'>");
  if (at != std::string_view::npos) out.append(fragment.substr(at));
  return out;
}
