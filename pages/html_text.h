#pragma once
// Stored titles and URLs come from arbitrary web pages; these write them into
// HTML so that they show as text and never end a quoted attribute.
#include <string>
#include <string_view>

// Appends `text` with & < > " ' written as &amp; &lt; &gt; &quot; &#39;.
void append_html_escaped(std::string& out, std::string_view text);
// A new copy of `text`, escaped as append_html_escaped does.
std::string html_escape(std::string_view text);
// A new copy of `text` with every space written as "&nbsp;"; every other
// byte, tabs and line feeds included, is copied unchanged.
std::string spaces_to_nbsp(std::string_view text);
