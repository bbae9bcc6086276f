/*
 * Holds the page markup as constant texts private to this file and exports them through constant
 * pointers. The senders put a page together from these pieces in order, so a table, cell or form
 * opened in one text is often closed in another, and such pieces have to change together. Texts
 * that are split at placeholders write a literal percent sign as %% and fix the order of their
 * arguments; the rest go out unformatted and keep a single %. The pointers are
 * constant-initialized, so they are valid even while other static objects are being constructed.
 */
#include "pages/fragments.h"

namespace {
// Closes both tables it opens and holds no form: this page only shows bookmarks and links to the
// editing page.
constexpr char k_main_header[] =
    "<html>\n"
    "<head>\n"
    "<title>Bookmarks</title>\n"
    "</head>\n"
    "<body bgcolor='#778899' link='black' vlink='gray'>\n"
    "<table border='1' cellpadding='0' width='100%'>\n"
    " <tr><td>\n"
    "  <table width='100%' bgcolor='#b4b4b4'>\n"
    "   <tr>\n"
    "    <td>&nbsp;Bookmarks::</td>\n"
    "    <td width='100%' align='right'>\n"
    "     [<a href='vyr:/bm/modify'>modify</a>]\n"
    "    </td></tr>\n"
    "  </table></td></tr>\n"
    "</table>\n"
    "<br>\n";
// Opens the form that runs through the rest of the page, so the check boxes of the index and URL
// rows belong to it; k_modify_footer closes it. with_generation_field searches this text for the
// submit button, so the button must keep type as its first attribute, in single quotes.
constexpr char k_modify_header[] =
    "<html>\n"
    "<head>\n"
    "<title>Bookmarks</title>\n"
    "</head>\n"
    "<body bgcolor='#778899' link='black' vlink='gray'>\n"
    "<table border='1' cellpadding='0' width='100%'>\n"
    " <tr><td>\n"
    "  <table width='100%' bgcolor='#b4b4b4'>\n"
    "   <tr>\n"
    "    <td>&nbsp;Bookmarks :: modify</td></tr>\n"
    "  </table></td></tr>                            \n"
    "</table>                                        \n"
    "\n"
    "<table width='100%' border='1' cellpadding='0'>\n"
    " <form>\n"
    " <tr><td>\n"
    "  <table width='100%' bgcolor='teal'>\n"
    "   <tr><b>\n"
    "    <td>Select&nbsp;an&nbsp;operation&nbsp;</td>\n"
    "    <td><select name='operation'>\n"
    "     <option value='none' selected>--\n"
    "     <option value='delete'>Delete\n"
    "     <option value='move'>Move\n"
    "     <option value='modify'>Modify\n"
    "     <option value='add_sec'>Add Section\n"
    "     <option value='add_url'>Add URL\n"
    "     </select></td>\n"
    "    <td>,&nbsp;mark&nbsp;its&nbsp;operands,&nbsp;and&nbsp;</td>\n"
    "    <td><input type='submit' name='submit' value='submit.'></td>\n"
    "    <td width='100%'></td>\n"
    "    </b></tr>\n"
    "  </table></td></tr>\n"
    "</table>\n";
// Leaves the index table open for the section links, inside an outer table, row and left cell that
// are open too. k_sections_end closes the index table, k_column_break the cell, and the footer the
// row and outer table.
constexpr char k_main_sections_start[] =
    "<table border='1' cellpadding='0' cellspacing='20' width='100%'>\n"
    " <tr valign='top'>\n"
    "  <td>\n"
    "   <table bgcolor='#b4b4b4' border='1' cellpadding='4' cellspacing='1'>\n"
    "    <tr><td>\n"
    "     <table width='100%' bgcolor='#b4b4b4'>\n"
    "      <tr><td><small>Sections:</small></td></tr></table></td></tr>\n";
// Nests exactly like k_main_sections_start, so the same closing pieces fit. Only the index table's
// padding and spacing differ.
constexpr char k_modify_sections_start[] =
    "<table border='1' cellpadding='0' cellspacing='20' width='100%'>\n"
    " <tr valign='top'>\n"
    "  <td>\n"
    "   <table bgcolor='#b4b4b4' border='1'>\n"
    "    <tr><td>\n"
    "     <table width='100%' bgcolor='#b4b4b4'>\n"
    "      <tr><td><small>Sections:</small></td></tr></table></td></tr>\n";
// Takes the key, then the title. Key 7 links to #s7, the anchor k_section_heading writes for that
// key, so the s prefix must stay the same in both.
constexpr char k_main_section_link[] =
    "    <tr><td>\n"
    "     <table width='100%%' bgcolor='#b4b4b4'>\n"
    "      <tr><td><b><a href='#s%d'>%s</a></b></td></tr></table></td></tr>\n";
// Takes the key twice, then the title: key 7 gives the check box name s7 and the link #s7.
// put_index_row passes two keys for this form only.
constexpr char k_modify_section_link[] =
    "    <tr><td>\n"
    "     <table width='100%%' bgcolor='#b4b4b4'>\n"
    "      <tr><td width='1%%'><input type='checkbox' name='s%d'></td>\n"
    "       <td><b><a href='#s%d'>%s</a></b></td></tr></table></td></tr>\n";
// The four pieces that the bookmarks page and the modify page share are one
// text each, so both names point at the same bytes.
constexpr char k_sections_end[] =
    "   </table>\n";
// Ends the index cell and starts the wide right cell, which stays open through the sections until
// the footer.
constexpr char k_column_break[] =
    "  </td>\n"
    "  <td width='100%'>\n";
// The heading text is inserted raw, so it must arrive escaped, with its spaces already turned into
// entities. The table stays open for the URL rows, whose colspan of 2 matches the two cells here.
constexpr char k_section_heading[] =
    "   <a name='s%d'></a>\n"
    "   <table bgcolor='#bfbfbf' width='100%%' cellspacing='2'>\n"
    "    <tr>\n"
    "     <td bgcolor='#bf0c0c'><font color='white'><b>\n"
    "      &nbsp;&nbsp;&nbsp;%s&nbsp;&nbsp;&nbsp;</b></font></td>\n"
    "     <td bgcolor='white' width='100%%'>&nbsp;</td></tr>\n";
// Takes the URL, then the title. The URL stands in a single-quoted attribute, so a quote inside it
// must be escaped or it would end the link early.
constexpr char k_main_url_row[] =
    "    <tr><td colspan='2'>\n"
    "      <a href='%s'>%s</a> </td></tr>\n";
// Key 12 names the check box url12, which stays distinct from a section's s12 in the same form
// even if the keys are equal.
constexpr char k_modify_url_row[] =
    "    <tr>\n"
    "     <td colspan='2'><input type='checkbox' name='url%d'>\n"
    "      <a href='%s'>%s</a></td></tr>\n";
// Closes the table k_section_heading opened. It is sent for a section without URLs too, so the
// nesting stays balanced.
constexpr char k_section_end[] =
    "   </table>\n"
    "   <hr>\n";
constexpr char k_main_footer[] =
    "  </td>\n"
    " </tr>\n"
    "</table>\n"
    "</body>\n"
    "</html>\n";
// Also closes the form from k_modify_header, which k_main_footer has no need to do.
constexpr char k_modify_footer[] =
    "  </td>\n"
    " </tr>\n"
    " </form>\n"
    "</table>\n"
    "</body>\n"
    "</html>\n";
// A whole page with nothing to fill in. Its hidden operation, add_section, differs from the menu's
// add_sec, so asking for the form and submitting it are distinct requests.
constexpr char k_add_section_page[] =
    "<html>\n"
    "<head>\n"
    "<title>Bookmarks</title>\n"
    "</head>\n"
    "<body bgcolor='#778899' link='black' vlink='gray'>\n"
    "<table border='1' cellpadding='0' width='100%'>\n"
    " <tr><td colspan='2'>\n"
    "  <table bgcolor='#b4b4b4' width='100%'>\n"
    "   <tr><td bgcolor='#b4b4b4'>&nbsp;Modify bookmarks:: add section\n"
    "   </td></tr></table></td></tr>\n"
    "</table>\n"
    "<br>\n"
    "<form>\n"
    " <input type='hidden' name='operation' value='add_section'>\n"
    "<table border='1' width='100%'>\n"
    " <tr>\n"
    "  <td bgcolor='olive'><b>New&nbsp;section:</b></td>\n"
    "  <td bgcolor='white' width='100%'></td></tr>\n"
    "</table>\n"
    "<table width='100%' cellpadding='10'>\n"
    "<tr><td>\n"
    " <table width='100%' bgcolor='teal'>\n"
    "  <tr>\n"
    "   <td>Title:</td>\n"
    "   <td><input type='text' name='title' size='64'></td></tr>\n"
    " </table>\n"
    " </td></tr>\n"
    "</table>\n"
    "<table width='100%' cellpadding='4' border='0'>\n"
    "<tr><td bgcolor='#a0a0a0'>\n"
    " <input type='submit' name='submit' value='submit.'></td></tr>\n"
    "</table>\n"
    "</form>\n"
    "</body>\n"
    "</html>\n"
    "\n";
// Leaves the form open for the rows; k_update_footer closes it. This text has no submit button, so
// the generation field goes in with the footer instead.
constexpr char k_update_header[] =
    "<html>\n"
    "<head>\n"
    "<title>Bookmarks</title>\n"
    "</head>\n"
    "<body bgcolor='#778899' link='black' vlink='gray'>\n"
    "<table border='1' cellpadding='0' width='100%'>\n"
    " <tr><td colspan='2'>\n"
    "  <table bgcolor='#b4b4b4' width='100%'>\n"
    "   <tr><td bgcolor='#b4b4b4'>&nbsp;Modify bookmarks:: update\n"
    "   </td></tr></table></td></tr>\n"
    "</table>\n"
    "<br>\n"
    "<form>\n"
    "<input type='hidden' name='operation' value='modify2'>\n";
// A complete table, sent once for each kind of mark that has keys. Its text is inserted raw and
// must be ready markup.
constexpr char k_update_subtitle[] =
    "<table border='1' width='100%%'>\n"
    " <tr>\n"
    "  <td bgcolor='olive'><b>%s</b></td>\n"
    "  <td bgcolor='white' width='100%%'></td></tr>\n"
    "</table>\n";
// Sent without formatting, so the percent sign is single; a doubled one would reach the browser as
// two.
constexpr char k_update_list_start[] =
    "<table width='100%' cellpadding='10'>\n";
// Takes key, title and URL. Key 12 gives the field title12, filled with the current title. The URL
// is shown as text, not as a field, so submitting the form does not send it.
constexpr char k_update_url_row[] =
    "<tr><td>\n"
    " <table width='100%%' bgcolor='teal'>\n"
    "  <tr>\n"
    "   <td>Title:</td>\n"
    "   <td><input type='text' name='title%d' size='64'\n"
    "        value='%s'></td></tr>\n"
    "  <tr>\n"
    "   <td>URL:</td>\n"
    "   <td>%s</td></tr>\n"
    " </table>\n"
    " </td></tr>\n";
// Key 7 gives a text field named s7, the name the modify page uses for a check box; the operation
// value tells the two forms apart.
constexpr char k_update_section_row[] =
    "<tr><td>\n"
    " <table width='100%%' bgcolor='teal'>\n"
    "  <tr>\n"
    "   <td>Title:</td>\n"
    "   <td><input type='text' name='s%d' size='64'\n"
    "        value='%s'></td></tr>\n"
    " </table>\n"
    " </td></tr>\n";
constexpr char k_update_list_end[] =
    "</table>\n";
// The button comes before the end of the form, so the generation field placed in front of it is
// still submitted.
constexpr char k_update_footer[] =
    "<table width='100%' cellpadding='4' border='0'>\n"
    "<tr><td bgcolor='#a0a0a0'>\n"
    " <input type='submit' name='submit' value='submit.'></td></tr>\n"
    "</table>\n"
    "</form>\n"
    "</body>\n"
    "</html>\n";
// Complete except for the generation field, which is added before the button when the page is
// sent. The hidden add_url2 sets a submission apart from the menu's add_url.
constexpr char k_add_url_page[] =
    "<html>\n"
    "<head>\n"
    "<title>Bookmarks</title>\n"
    "</head>\n"
    "<body bgcolor='#778899' link='black' vlink='gray'>\n"
    "<table border='1' cellpadding='0' width='100%'>\n"
    " <tr><td colspan='2'>\n"
    "  <table bgcolor='#b4b4b4' width='100%'>\n"
    "   <tr><td bgcolor='#b4b4b4'>&nbsp;Modify bookmarks:: add url\n"
    "   </td></tr></table></td></tr>\n"
    "</table>\n"
    "<br>\n"
    "<form>\n"
    "<input type='hidden' name='operation' value='add_url2'>\n"
    "<table border='1' width='100%'>\n"
    " <tr>\n"
    "  <td bgcolor='olive'><b>Add&nbsp;url:</b></td>\n"
    "  <td bgcolor='white' width='100%'></td></tr>\n"
    "</table>\n"
    "<table width='100%' cellpadding='10'>\n"
    "<tr><td>\n"
    " <table width='100%' bgcolor='teal'>\n"
    "  <tr>\n"
    "   <td>Title:</td>\n"
    "   <td><input type='text' name='title' size='64'></td></tr>\n"
    "  <tr>\n"
    "   <td>URL:</td>\n"
    "   <td><input type='text' name='url' size='64'></td></tr>\n"
    " </table>\n"
    " </td></tr>\n"
    "</table>\n"
    "<table width='100%' cellpadding='4' border='0'>\n"
    "<tr><td bgcolor='#a0a0a0'>\n"
    " <input type='submit' name='submit' value='submit.'></td></tr>\n"
    "</table>\n"
    "</form>\n"
    "</body>\n"
    "</html>\n";
}  // namespace

// The extern declarations in the header give these const pointers external linkage; without that
// include they would be local to this file and other files would not link.
const char* const main_header = k_main_header;
const char* const modify_header = k_modify_header;
const char* const main_sections_start = k_main_sections_start;
const char* const modify_sections_start = k_modify_sections_start;
const char* const main_section_link = k_main_section_link;
const char* const modify_section_link = k_modify_section_link;
const char* const main_sections_end = k_sections_end;
const char* const modify_sections_end = k_sections_end;
const char* const main_column_break = k_column_break;
const char* const modify_column_break = k_column_break;
// fragments_of splits only this name and uses it for both pages, so pointing
// modify_section_heading at another text would not change the modify page.
const char* const main_section_heading = k_section_heading;
const char* const modify_section_heading = k_section_heading;
const char* const main_url_row = k_main_url_row;
const char* const modify_url_row = k_modify_url_row;
const char* const main_section_end = k_section_end;
const char* const modify_section_end = k_section_end;
const char* const main_footer = k_main_footer;
const char* const modify_footer = k_modify_footer;
const char* const add_section_page = k_add_section_page;
const char* const update_header = k_update_header;
const char* const update_subtitle = k_update_subtitle;
const char* const update_list_start = k_update_list_start;
const char* const update_url_row = k_update_url_row;
const char* const update_section_row = k_update_section_row;
const char* const update_list_end = k_update_list_end;
const char* const update_footer = k_update_footer;
const char* const add_url_page = k_add_url_page;
