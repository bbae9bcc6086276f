/*
 * Builds the exact byte strings that page tests compare with recorded sends, one function for each
 * row shape. Text arguments go in exactly as given, so a caller passes titles and URLs already
 * escaped, and headings with their spaces already replaced. The listing pages have paired
 * builders, main and modify, while heading_row serves both. with_generation writes the hidden
 * generation field into a fragment and generation_in reads it back out of a page.
 */
#pragma once
// The formatted rows written out by hand, as the browser must receive them,
// so that the page tests do not lean on the formatter they check.
#include <string>

#include "tests/support/recording_connection.h"

inline std::string start_tag(const std::string& url) { return "<vyr cmd='start_send_page' url='" + url + "'>"; }
inline const std::string kContentHeader = "Content-type: text/html\n\n";

// A form's fixed text as a page sends it: the hidden field naming the
// generation `g` right before the submit button.
inline std::string with_generation(const std::string& fragment, const std::string& g) {
  const std::string submit = "<input type='submit' name='submit' value='submit.'>";
  const size_t at = fragment.find(submit);
  // Without this return, substr below would throw on npos; the added words make the comparison
  // fail with a readable reason instead.
  if (at == std::string::npos) return fragment + " (no submit button)";
  return fragment.substr(0, at) + "<input type='hidden' name='generation' value='" + g + "'>" + fragment.substr(at);
}

// The generation that a page names, or "" when it names none.
inline std::string generation_in(const std::string& page) {
  const std::string field = "<input type='hidden' name='generation' value='";
  const size_t at = page.find(field);
  if (at == std::string::npos) return "";
  // The value runs from the end of `field` to the next single quote, so value='ab12' gives ab12.
  // If no quote follows, the length is huge and substr stops at the end of the page.
  return page.substr(at + field.size(), page.find('\'', at + field.size()) - at - field.size());
}

inline std::string main_link_row(int key, const std::string& title) {
  return "    <tr><td>\n     <table width='100%' bgcolor='#b4b4b4'>\n      <tr><td><b><a href='#s" +
         std::to_string(key) + "'>" + title + "</a></b></td></tr></table></td></tr>\n";
}

inline std::string modify_link_row(int key, const std::string& title) {
  const std::string k = std::to_string(key);
  return "    <tr><td>\n     <table width='100%' bgcolor='#b4b4b4'>\n      <tr><td width='1%'><input "
         "type='checkbox' name='s" +
         k + "'></td>\n       <td><b><a href='#s" + k + "'>" + title + "</a></b></td></tr></table></td></tr>\n";
}

// `heading` as it must appear, spaces already written as "&nbsp;".
inline std::string heading_row(int key, const std::string& heading) {
  // The anchor name is "s" plus the key, the target of the "#s" links that the two link rows
  // write, so both must use the same key.
  return "   <a name='s" + std::to_string(key) +
         "'></a>\n   <table bgcolor='#bfbfbf' width='100%' cellspacing='2'>\n    <tr>\n     <td "
         "bgcolor='#bf0c0c'><font color='white'><b>\n      &nbsp;&nbsp;&nbsp;" +
         heading + "&nbsp;&nbsp;&nbsp;</b></font></td>\n     <td bgcolor='white' width='100%'>&nbsp;</td></tr>\n";
}

inline std::string main_url_line(const std::string& url, const std::string& title) {
  // The space between "</a>" and "</td>" belongs to this row only; modify_url_line has none.
  return "    <tr><td colspan='2'>\n      <a href='" + url + "'>" + title + "</a> </td></tr>\n";
}

inline std::string modify_url_line(int key, const std::string& url, const std::string& title) {
  return "    <tr>\n     <td colspan='2'><input type='checkbox' name='url" + std::to_string(key) + "'>\n      <a href='" +
         url + "'>" + title + "</a></td></tr>\n";
}

inline std::string subtitle_row(const std::string& text) {
  return "<table border='1' width='100%'>\n <tr>\n  <td bgcolor='olive'><b>" + text +
         "</b></td>\n  <td bgcolor='white' width='100%'></td></tr>\n</table>\n";
}

inline std::string update_section_line(int key, const std::string& title) {
  return "<tr><td>\n <table width='100%' bgcolor='teal'>\n  <tr>\n   <td>Title:</td>\n   <td><input type='text' "
         "name='s" +
         std::to_string(key) + "' size='64'\n        value='" + title + "'></td></tr>\n </table>\n </td></tr>\n";
}

inline std::string update_url_line(int key, const std::string& title, const std::string& url) {
  // Title comes before URL here, the reverse of the other URL rows. Both are strings, so swapped
  // arguments still compile.
  return "<tr><td>\n <table width='100%' bgcolor='teal'>\n  <tr>\n   <td>Title:</td>\n   <td><input type='text' "
         "name='title" +
         std::to_string(key) + "' size='64'\n        value='" + title +
         "'></td></tr>\n  <tr>\n   <td>URL:</td>\n   <td>" + url + "</td></tr>\n </table>\n </td></tr>\n";
}

inline Records concat(Records a, const Records& b) {
  // `a` is a copy, so the caller's list stays as it was.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
