#include "pages/html_text.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// The character reference for each byte that HTML text or a quoted
// attribute could take as markup; length 0 for every other byte.
struct Entity {
  char text[7];
  unsigned char length;
};
struct EntityTable {
  Entity of[256] = {};
  constexpr EntityTable() {
    of[static_cast<unsigned char>('&')] = {"&amp;", 5};
    of[static_cast<unsigned char>('<')] = {"&lt;", 4};
    of[static_cast<unsigned char>('>')] = {"&gt;", 4};
    of[static_cast<unsigned char>('"')] = {"&quot;", 6};
    of[static_cast<unsigned char>('\'')] = {"&#39;", 5};
  }
};
constexpr EntityTable kEntities;

char* put_entity(char* out, const Entity& e) {
  std::memcpy(out, e.text, 6);  // a fixed length copies fastest; the room is there
  return out + e.length;
}
}  // namespace

char* put_html_escaped(char* out, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
#if defined(__SSE2__)
  // Every title and URL of a page passes through here and most hold nothing
  // to escape, so 16 bytes are looked at and copied at a time. A block is
  // stored whole even when it holds a special byte: what lies past that byte
  // is written over next, and with 16 bytes left the room is at least 96.
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  const __m128i dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
  auto specials = [&](__m128i x) {
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)),
                     _mm_or_si128(_mm_cmpeq_epi8(x, gt), _mm_cmpeq_epi8(x, dq))),
        _mm_cmpeq_epi8(x, sq));
    return _mm_movemask_epi8(hit);
  };
  const bool whole_blocks = left >= 16;
  while (left >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
    const int bits = specials(x);
    if (bits == 0) {
      p += 16;
      out += 16;
      left -= 16;
      continue;
    }
    const size_t clean = static_cast<size_t>(__builtin_ctz(bits));
    out = put_entity(out + clean, kEntities.of[static_cast<unsigned char>(p[clean])]);
    p += clean + 1;
    left -= clean + 1;
  }
  // The last block ends where the text ends and reaches back over bytes
  // already done. When it holds no special byte at all, those bytes went out
  // unchanged just before, so storing it whole writes them again as they are.
  if (whole_blocks && left > 0) {
    const size_t back = 16 - left;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - back));
    if (specials(x) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out - back), x);
      return out + left;
    }
  }
#endif
  for (; left > 0; ++p, --left) {
    const Entity& e = kEntities.of[static_cast<unsigned char>(*p)];
    if (e.length == 0)
      *out++ = *p;
    else
      out = put_entity(out, e);
  }
  return out;
}

void append_html_escaped(std::string& out, std::string_view text) {
  const size_t old = out.size();
  out.resize(old + html_escaped_bound(text.size()));
  out.resize(static_cast<size_t>(put_html_escaped(out.data() + old, text) - out.data()));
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
