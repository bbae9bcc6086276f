#include "pages/html_text.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The character reference for each byte that HTML text or a quoted
// attribute could take as markup; none for every other byte.
struct EntityTable {
  const char* of[256] = {};
  constexpr EntityTable() {
    of[static_cast<unsigned char>('&')] = "&amp;";
    of[static_cast<unsigned char>('<')] = "&lt;";
    of[static_cast<unsigned char>('>')] = "&gt;";
    of[static_cast<unsigned char>('"')] = "&quot;";
    of[static_cast<unsigned char>('\'')] = "&#39;";
  }
};
constexpr EntityTable kEntities;

bool is_special(char c) { return c == '&' || c == '<' || c == '>' || c == '"' || c == '\''; }

// The offset of the first byte of p[0, n) that needs a reference, or n. Every
// title and URL of a page passes through here and most hold none, so the
// search takes 16 bytes at a time where the processor can.
size_t clean_prefix(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  const __m128i dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)),
                     _mm_or_si128(_mm_cmpeq_epi8(x, gt), _mm_cmpeq_epi8(x, dq))),
        _mm_cmpeq_epi8(x, sq));
    if (const int bits = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(bits));
  }
#endif
  while (i < n && !is_special(p[i])) ++i;
  return i;
}
}  // namespace

void append_html_escaped(std::string& out, std::string_view text) {
  // Runs without special characters go out in one append: most titles have none.
  const char* run = text.data();
  size_t left = text.size();
  for (;;) {
    const size_t clean = clean_prefix(run, left);
    out.append(run, clean);
    if (clean == left) return;
    out.append(kEntities.of[static_cast<unsigned char>(run[clean])]);
    run += clean + 1;
    left -= clean + 1;
  }
}

std::string html_escape(std::string_view text) {
  std::string out;
  append_html_escaped(out, text);
  return out;
}

std::string spaces_to_nbsp(std::string_view text) {
  const size_t spaces = static_cast<size_t>(std::count(text.begin(), text.end(), ' '));
  std::string out;
  out.reserve(text.size() + 5 * spaces);
  for (char c : text) {
    if (c == ' ')
      out.append("&nbsp;");
    else
      out.push_back(c);
  }
  return out;
}
