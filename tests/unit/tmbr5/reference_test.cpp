// The manual's function reference against the procedure tables: every
// registered procedure and every prelude procedure has exactly one entry
// that starts from its table summary and shows it in an example.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "library/expr.h"

namespace {

// One "### `name`, `name2`" section of a reference page.
struct entry_t {
    std::string page;
    // One section may document several procedures; each name in its heading shares the same text,
    // code and example flag.
    std::vector<std::string> names;
    std::string text;  // the lines after the heading, blanks collapsed
    std::string code;  // the lines of its fenced blocks
    bool has_example = false;
};

// Collects the text between pairs of backticks, so "### `a`, `b`" gives "a" and "b". A backtick
// without a partner ends the search, and a heading without any gives an empty list.
std::vector<std::string> names_in_heading(const std::string &line)
{
    std::vector<std::string> names;
    for (std::size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at)) {
        std::size_t end = line.find('`', at + 1);
        if (end == std::string::npos)
            break;
        names.push_back(line.substr(at + 1, end - at - 1));
        // Stepping past the closing backtick matters: searching from it would take it as the
        // opening of the next name.
        at = end + 1;
    }
    return names;
}

// The sections of one page. Headings inside fenced blocks do not count.
void read_page(const std::string &dir, const std::string &page, std::vector<entry_t> &entries)
{
    std::ifstream in(dir + "/" + page);
    std::string line, fence;
    entry_t *current = nullptr;
    while (std::getline(in, line)) {
        bool is_fence = line.rfind("```", 0) == 0;
        if (fence.empty() && is_fence) {
            // Keeps only the run of backticks, so an opening line "```scheme" is stored as "```".
            // A block ends at a line equal to that run, which lets a block opened with four
            // backticks contain lines of three.
            fence = line.substr(0, line.find_first_not_of('`'));
            continue;
        }
        if (!fence.empty()) {
            if (line == fence)
                fence.clear();
            else if (current)
                current->code += line + "\n";
            // Lines of a block go into the code and not into the text, so a summary that appears
            // only in an example does not count.
            continue;
        }
        // A heading of any level closes the current section, and only level three opens a new one.
        // Lines below other headings belong to no entry and are dropped.
        if (line.rfind("#", 0) == 0) {
            current = nullptr;
            if (line.rfind("### ", 0) == 0) {
                entries.push_back({page, names_in_heading(line), "", "", false});
                current = &entries.back();
            }
            continue;
        }
        if (!current)
            continue;
        if (line.rfind("<!-- example:", 0) == 0)
            current->has_example = true;
        // Lines are joined with a blank so that a summary wrapped over two lines can still be
        // found as one string.
        current->text += line + " ";
    }
}

std::vector<entry_t> read_reference()
{
    const std::string dir = MANUAL_DIR "/reference";
    std::vector<std::string> pages;
    // If the directory cannot be opened the list stays empty, and each procedure is then reported
    // as having no entry.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            // The length test comes first because the subtraction below it would wrap around for
            // names shorter than three characters.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0)
                pages.push_back(name);
        }
        closedir(d);
    }
    // readdir gives names in no fixed order; sorting keeps the failure messages the same from run
    // to run.
    std::sort(pages.begin(), pages.end());
    std::vector<entry_t> entries;
    entries.reserve(512);  // read_page keeps a pointer into the vector
    for (const std::string &page : pages)
        read_page(dir, page, entries);
    return entries;
}

// Whether the code holds "(name" followed by a blank, ")" or a line end.
bool calls(const std::string &code, const std::string &name)
{
    // Looks at the character after the name, so that a longer name does not pass for a shorter
    // one: "(string-length x)" is no call of "string". A rejected match only moves the search on
    // by one.
    const std::string open = "(" + name;
    for (std::size_t at = code.find(open); at != std::string::npos; at = code.find(open, at + 1)) {
        // The end of the code counts as a line end, which also avoids reading past the string.
        char next = at + open.size() < code.size() ? code[at + open.size()] : '\n';
        if (next == ' ' || next == ')' || next == '\n')
            return true;
    }
    return false;
}

std::string read_index()
{
    std::ifstream in(MANUAL_DIR "/reference/index.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void expect_documented(const std::vector<entry_t> &entries, const std::string &name,
                       const std::string &summary)
{
    // Read once, at the first call, and shared by the tests that come here for each procedure.
    static const std::string index = read_index();
    // The backticks are part of the search, so a name inside a longer one does not count as
    // listed.
    EXPECT_NE(index.find("`" + name + "`"), std::string::npos)
        << name << " is missing from the list of pages in reference/index.md";
    const entry_t *found = nullptr;
    for (const entry_t &e : entries) {
        if (std::find(e.names.begin(), e.names.end(), name) == e.names.end())
            continue;
        // A second entry is reported but does not stop the check; the later entry is the one
        // examined below.
        EXPECT_EQ(found, nullptr) << name << " has entries in " << found->page << " and " << e.page;
        found = &e;
    }
    // Leaves only this function, so the caller's loop goes on and one run lists the undocumented
    // procedures together. It also guards the dereferences that follow.
    ASSERT_NE(found, nullptr) << name << " has no entry in docs/manual/reference";
    EXPECT_NE(found->text.find(summary), std::string::npos)
        << "the entry of " << name << " (" << found->page << ") does not give its summary:\n  "
        << summary;
    EXPECT_TRUE(found->has_example) << "the entry of " << name << " (" << found->page
                                    << ") has no example";
    EXPECT_TRUE(calls(found->code, name))
        << "no example in the entry of " << name << " (" << found->page << ") calls it";
}

bool is_ascii(const char *text)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(text, text + std::char_traits<char>::length(text),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(Reference, EveryRegisteredProcedureHasAnEntryWithAnExample)
{
    std::vector<entry_t> entries = read_reference();
    for (const tb_scm_proc_t &p : tb_scm_registry()) {
        EXPECT_TRUE(is_ascii(p.summary)) << p.name;  // made into Scheme strings as Latin-1
        expect_documented(entries, p.name, p.summary);
    }
}

TEST(Reference, EveryPreludeProcedureHasAnEntryWithAnExample)
{
    std::vector<entry_t> entries = read_reference();
    for (const tb_scm_lazy_def_t &d : tb_scm_prelude_procs())
        expect_documented(entries, d.name, d.summary);
}

TEST(Reference, EveryEntryNamesAProcedureThatExists)
{
    // The opposite direction of the two tests above: it catches entries left behind when a
    // procedure is renamed or removed.
    std::vector<std::string> known;
    for (const tb_scm_proc_t &p : tb_scm_registry())
        known.push_back(p.name);
    for (const tb_scm_lazy_def_t &d : tb_scm_prelude_procs())
        known.push_back(d.name);
    for (const entry_t &e : read_reference())
        for (const std::string &name : e.names)
            EXPECT_NE(std::find(known.begin(), known.end(), name), known.end())
                << e.page << " has an entry for " << name << ", which is no procedure of tembrel";
}

}  // namespace
