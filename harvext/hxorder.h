// Numbering and ordering the blocks: the ordering file that keeps each
// definition's index stable from run to run, the first index, the sorts.
#ifndef HARVEXT_HXORDER_H
#define HARVEXT_HXORDER_H

#include <optional>
#include <string>
#include <vector>

// Texts that the sort recognises blocks by; the scanner writes them.
inline constexpr char global_block_tag[] = "\n/* GLOBALDEFS */\n";
inline constexpr char block_name_tag[] = " = {\n    name    = '";

// The ordering file text, present only when `ordering` names a file, and the
// length of the part that was read from the file; entries are only appended.
extern std::optional<std::string> ordering_text;
extern size_t ordering_text_read;
extern std::string index_file_name;

// Load the ordering file, or start a new text when it does not exist yet.
void load_index_text(const char *fname);

// "[index]" for a key (backquote, type, two spaces, name, apostrophe): the
// recorded index, or a new one recorded at the end of the text.
std::string assignIndex(std::string key);

// Ways of ordering the blocks; global blocks always come first, in the order
// they were found.
enum block_sort_t {
    SORT_BY_NAME,        // byte-wise by definition name
    SORT_BY_NAME_EQUIV,  // by name, letter case and equated characters alike
    SORT_BY_TYPE_NAME    // byte-wise by type word, then name
};
void sort_blocks(std::vector<std::string> &blocks, block_sort_t how);

// Give the first block of each type (in sorted order) the index `first`.
void set_first_idx(std::vector<std::string> &blocks, long first);

// Sort and number `blocks` as the ordering options ask.
void order_blocks(std::vector<std::string> &blocks);

// True when the ordering text holds more than was read from its file.
bool index_text_grew();

// Write the ordering text back: new entries appended, or the whole text
// when the file cannot be appended to; read-only afterwards.
void update_db();

#endif
