#pragma once
// Stored titles and URLs come from arbitrary web pages; these write them into
// HTML so that they show as text and never end a quoted attribute.
#include <cstddef>
#include <string>
#include <string_view>

// The most bytes that escaping `n` bytes can give.
constexpr size_t html_escaped_bound(size_t n) { return 6 * n; }
// Writes `text` at `out` with & < > " ' written as &amp; &lt; &gt; &quot;
// &#39;, and returns the end. `out` has room for html_escaped_bound bytes.
char* put_html_escaped(char* out, std::string_view text);
// Appends `text`, escaped as put_html_escaped does.
void append_html_escaped(std::string& out, std::string_view text);
// A new copy of `text`, escaped as put_html_escaped does.
std::string html_escape(std::string_view text);
// A new copy of `text` with every space written as "&nbsp;"; every other
// byte, tabs and line feeds included, is copied unchanged.
std::string spaces_to_nbsp(std::string_view text);
