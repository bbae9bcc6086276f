#pragma once
// The 27 fixed texts every page is built from, in their table order. Fixed
// fragments are sent byte for byte; format fragments hold "%d" (a key), "%s"
// (a text) and "%%" (one "%").

extern const char* const main_header;
extern const char* const modify_header;
extern const char* const main_sections_start;
extern const char* const modify_sections_start;
extern const char* const main_section_link;
extern const char* const modify_section_link;
extern const char* const main_sections_end;
extern const char* const modify_sections_end;
extern const char* const main_column_break;
extern const char* const modify_column_break;
extern const char* const main_section_heading;
extern const char* const modify_section_heading;
extern const char* const main_url_row;
extern const char* const modify_url_row;
extern const char* const main_section_end;
extern const char* const modify_section_end;
extern const char* const main_footer;
extern const char* const modify_footer;
extern const char* const add_section_page;
extern const char* const update_header;
extern const char* const update_subtitle;
extern const char* const update_list_start;
extern const char* const update_url_row;
extern const char* const update_section_row;
extern const char* const update_list_end;
extern const char* const update_footer;
extern const char* const add_url_page;
