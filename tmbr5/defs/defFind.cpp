// Definition lookup by compound name.
#include "defs/defFind.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "carvex.h"
#include "run/opts.h"
#include "run/position.h"
#include "run/tembrel.h"
#include "tb-char-map.h"

namespace {

// --------------------------------------------------------- canonical form

enum cn_state_t { CN_START_NAME, CN_NAME_ENDED, CN_INDEX, CN_INDEX_CLOSE, CN_INDEX_ENDED };

// The cast keeps a char with its top bit set from reaching the class lookup as a negative number.
bool in_class(char c, int cls) { return tb_char_in_class(static_cast<unsigned char>(c), cls); }

// The canonical form of one character: letters fold to lower case when
// `fold`; any other character becomes what option_strtransform makes of it
// ("_" for the --equate characters).
char canonical_char(char c, bool fold)
{
    if (in_class(c, TB_CLS_LETTER_DIGIT))
        return fold && in_class(c, TB_CLS_UPPER_CASE) ? char(c - 'A' + 'a') : c;
    // option_strtransform works on strings, so the single character is wrapped in a terminated
    // one.
    char one[2] = {c, '\0'};
    option_strtransform(one, one);
    return one[0];
}

// Reads a counted source and writes the canonical text. Each byte written uses up one source byte,
// so the output never outgrows the input and len + 1 bytes hold it with its NUL. The source itself
// needs no terminator, since the tests compare against end_ first.
class name_scanner {
public:
    name_scanner(char *dst, const char *src, size_t len) : dst_(dst), p_(src), end_(src + len) {}

    void skip_white()
    {
        while (p_ < end_ && in_class(*p_, TB_CLS_WHITESPACE))
            ++p_;
    }
    bool at(char c) const { return p_ < end_ && *p_ == c; }
    bool at_class(int cls) const { return p_ < end_ && in_class(*p_, cls); }
    // Makes no bounds check of its own: call it only after at() has confirmed the character.
    void copy_char() { *dst_++ = *p_++; }
    void copy_def_name(bool fold)
    {
        while (at_class(TB_CLS_DEF_NAME))
            *dst_++ = canonical_char(*p_++, fold);
    }
    size_t finish()
    {
        *dst_ = '\0';
        // canonical_name skips white space before each state, so what remains here starts at the
        // first byte that is neither part of the name nor white space.
        return size_t(end_ - p_);
    }

private:
    char *dst_;
    const char *p_;
    const char *end_;
};

// Overwrites any partial output in dst with the source text. The result len + 1 cannot be mistaken
// for a remainder, because finish() returns at most len.
size_t bad_def_name(char *dst, const char *src, size_t len)
{
    std::memcpy(dst, src, len);
    dst[len] = '\0';
    if (trace_fp != nullptr) {
        tb_source_position_t pos = tb_current_position();
        std::fprintf(trace_fp, "Ill formed name '%s' in %s line %d\n", dst, pos.file, pos.line);
    }
    return len + 1;
}

// Being noreturn, it can end a switch branch in a function that must return a value.
[[noreturn]] void ill_formed_name(const char *name)
{
    tb_source_position_t pos = tb_current_position();
    tb_abend_at(aprf_str("Ill formed name '%s' in %s line %d\n", name, pos.file, pos.line));
}

// ------------------------------------------------------ working storage

// The canonical form of the name being looked up (grows as needed).
std::vector<char> lookup_name(1024);

// 1 for the characters of a name in canonical form: lower-case letters,
// digits and "_"; 2 for those of them a name may start with.
constexpr std::array<unsigned char, 256> plain_name_chars = [] {
    std::array<unsigned char, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = 1;
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = 2;
    t['_'] = 2;
    return t;
}();

// The length of a simple name that is its own canonical form, or 0:
// template macros hold their names in that form already.
size_t plain_canonical_length(const char *name)
{
    auto kind = [](const char *p) { return plain_name_chars[static_cast<unsigned char>(*p)]; };
    if (kind(name) != 2)
        return 0;
    const char *p = name + 1;
    // The table holds 0 for NUL, so the scan stops at the end of the string at the latest. "flag2"
    // gives 5; "opt.flag" stops at the "." and gives 0, as does "Opt", whose capital is not in the
    // table.
    while (kind(p) != 0)
        ++p;
    return *p == '\0' ? size_t(p - name) : 0;
}

// The result points into lookup_name: the next call overwrites it, and a resize may move it. The
// lookup code edits this buffer while it walks the components, so the caller's name stays
// untouched.
char *canonical_copy(const char *name)
{
    size_t plain = plain_canonical_length(name);
    size_t len = plain != 0 ? plain : std::strlen(name);
    if (lookup_name.size() < len + 1)
        lookup_name.resize(len + 1);
    if (plain != 0)
        std::memcpy(lookup_name.data(), name, len + 1);
    else
        canonical_name(lookup_name.data(), name, len);
    return lookup_name.data();
}

template <typename C>
C *skip_white(C *p)
{
    while (in_class(*p, TB_CLS_WHITESPACE))
        ++p;
    return p;
}

// A component ends at ".", "[" or "]": terminate it there, keep the
// separator to put back.
struct component_t {
    char *sep;
    char sep_char;

    // sep must stay declared before sep_char, whose initializer reads through it. Both are set
    // before the body overwrites the separator. For the last component sep is the terminating NUL,
    // and sep_char is then '\0'.
    explicit component_t(char *name) : sep(brk_tb_char_map_chars(name, TB_CLS_NAME_SEPARATOR)), sep_char(*sep)
    {
        *sep = '\0';
    }
    void restore() const { *sep = sep_char; }
};

// After "[": the selected twin and, through *rest, what follows the "]".
def_ent_t *select_twin(def_ent_t *first, char *index, char **rest)
{
    index = skip_white(index);
    def_ent_t *twin = find_by_index(first, index);
    if (twin == nullptr)
        return nullptr;
    // find_by_index has already checked that only white space separates the index from its "]", so
    // the first "]" found is the matching one.
    char *close = std::strchr(index, ']');
    if (close == nullptr)
        ill_formed_name(lookup_name.data());
    *rest = close + 1;
    return twin;
}

// ----------------------------------------------------- single entry

int nestingDepth = 0;

// The innermost scope holding the name wins, hiding entries of the same name further out. Callers
// treat the entry returned as the head of its twin chain.
def_ent_t *find_in_scopes(const char *name, const def_ctx_t *ctx, bool outward)
{
    for (; ctx != nullptr; ctx = ctx->dcx_prev) {
        for (def_ent_t *e = ctx->dcx_defent; e != nullptr; e = e->de_next)
            if (option_streqvcmp(e->de_name, name) == 0)
                return e;
        if (!outward)
            break;
    }
    return nullptr;
}

def_ent_t *find_component(char *name, const def_ctx_t *ctx, int *indexed, bool outward);

def_ent_t *find_in_block(char *rest, def_ent_t *block, int *indexed)
{
    // A temporary scope with no outer link, searched with outward false: a member missing from the
    // block is not looked for in the enclosing scopes.
    def_ctx_t members{block->de_val.dvu_entry, nullptr};
    ++nestingDepth;
    def_ent_t *found = find_component(rest, &members, indexed, false);
    --nestingDepth;
    return found;
}

def_ent_t *find_component(char *name, const def_ctx_t *ctx, int *indexed, bool outward)
{
    component_t comp(name);
    // Set before the lookup, so the caller sees 1 even when this component is not found.
    if (comp.sep_char == '[')
        *indexed = 1;
    def_ent_t *match = find_in_scopes(name, ctx, outward);
    // The separator goes back before anything else reads the buffer: later twins parse the same
    // text again, and error messages print the whole name.
    comp.restore();
    if (match == nullptr)
        return nullptr;

    switch (comp.sep_char) {
    case '\0':
        return match;
    case '[': {
        char *rest = nullptr;
        def_ent_t *twin = select_twin(match, comp.sep + 1, &rest);
        if (twin == nullptr)
            return nullptr;
        if (*rest == '\0')
            return twin;
        if (*rest != '.')
            ill_formed_name(lookup_name.data());
        // An index commits the lookup to one twin: "a[1].b" searches only that block, while "a.b"
        // tries the blocks of a in turn until one holds b.
        return twin->de_type == VALTYP_BLOCK ? find_in_block(rest + 1, twin, indexed) : nullptr;
    }
    case '.':
        // The first twin decides here: if it is not a block, the lookup ends. collect_component
        // tests each twin instead.
        if (match->de_type != VALTYP_BLOCK)
            return nullptr;
        for (def_ent_t *twin = match; twin != nullptr; twin = twin->de_twin) {
            if (twin->de_type != VALTYP_BLOCK)
                continue;
            if (def_ent_t *found = find_in_block(comp.sep + 1, twin, indexed))
                return found;
        }
        return nullptr;
    default:
        ill_formed_name(lookup_name.data());
    }
}

// ------------------------------------------------------------ entry list

def_ent_list_t defList{0, 0, nullptr, 0};

// Capacity grows 0, 8, 24, 56 and so on. Growing may move the array, so its address is taken only
// after the last append.
void list_append(def_ent_t *de)
{
    if (defList.del_used_ct == defList.del_alloc_ct) {
        defList.del_alloc_ct = defList.del_alloc_ct * 2 + 8;
        defList.del_def_ent_ary = static_cast<def_ent_t **>(
            cx_realloc(defList.del_def_ent_ary, defList.del_alloc_ct * sizeof(def_ent_t *)));
    }
    defList.del_def_ent_ary[defList.del_used_ct++] = de;
}

// Walks the scopes as find_in_scopes does but compares byte for byte, so de_name must equal the
// canonical spelling exactly.
def_ent_t *list_in_scopes(const char *name, const def_ctx_t *ctx, bool outward)
{
    for (; ctx != nullptr; ctx = ctx->dcx_prev) {
        for (def_ent_t *e = ctx->dcx_defent; e != nullptr; e = e->de_next)
            if (std::strcmp(e->de_name, name) == 0)
                return e;
        if (!outward)
            break;
    }
    return nullptr;
}

bool collect_component(char *name, const def_ctx_t *ctx, bool outward);

void collect_in_block(char *rest, def_ent_t *block)
{
    if (block->de_type != VALTYP_BLOCK)
        return;
    def_ctx_t members{block->de_val.dvu_entry, nullptr};
    ++defList.del_level;
    // The result is dropped on purpose: a block without the member adds nothing, and the other
    // twins are still searched.
    collect_component(rest, &members, false);
    --defList.del_level;
}

// Appends what `name` denotes; false when its first component is found in
// no scope.
bool collect_component(char *name, const def_ctx_t *ctx, bool outward)
{
    component_t comp(name);
    def_ent_t *match = list_in_scopes(name, ctx, outward);
    comp.restore();
    if (match == nullptr)
        return false;

    switch (comp.sep_char) {
    case '\0':
        for (def_ent_t *twin = match; twin != nullptr; twin = twin->de_twin)
            list_append(twin);
        return true;
    case '[': {
        char *rest = nullptr;
        def_ent_t *twin = select_twin(match, comp.sep + 1, &rest);
        // The first component exists, so an index that matches no twin gives an empty list, not a
        // failed lookup.
        if (twin == nullptr)
            return true;
        if (*rest != '\0' && *rest != '.')
            ill_formed_name(lookup_name.data());
        if (*rest == '\0')
            list_append(twin);
        else
            collect_in_block(rest + 1, twin);
        return true;
    }
    // Gathers from each block twin in chain order: if a has two blocks with two b entries each,
    // "a.b" yields four, those of the first block leading.
    case '.':
        for (def_ent_t *twin = match; twin != nullptr; twin = twin->de_twin)
            collect_in_block(comp.sep + 1, twin);
        return true;
    default:
        ill_formed_name(lookup_name.data());
    }
}

// --------------------------------------------------------- used names

// Names looked up, last component without index, in canonical form. The
// report sorts them, so their order here does not matter.
std::unordered_set<std::string> used_names;

constexpr size_t USED_NAME_MAX = 255;

void record_used_name(const char *name)
{
    // Keeps only the last component, without its index: "opt.flag[2]" is recorded as "flag".
    const char *last = std::strrchr(name, '.');
    last = last != nullptr ? last + 1 : name;
    std::string key(last, std::strcspn(last, "["));
    if (key.size() > USED_NAME_MAX)
        return;
    option_strtransform(key.data(), key.c_str());
    used_names.insert(std::move(key));
}

}  // namespace

// ----------------------------------------------------------- interfaces

size_t canonical_name(char *dst, const char *src, size_t len)
{
    name_scanner s(dst, src, len);
    // A small state machine. " Opt . Flag [ 2 ]" becomes "opt.flag[2]" with 0 returned. A leading
    // "." is kept so that find_def can recognize it.
    s.skip_white();
    if (s.at('.'))
        s.copy_char();
    cn_state_t state = CN_START_NAME;
    for (;;) {
        s.skip_white();
        switch (state) {
        case CN_START_NAME:
            // Also rejects an empty name, a trailing "." and two dots in a row, since each leaves
            // no identifier start here.
            if (!s.at_class(TB_CLS_IDENT_START))
                return bad_def_name(dst, src, len);
            s.copy_def_name(true);
            state = CN_NAME_ENDED;
            break;
        case CN_NAME_ENDED:
            if (s.at('[')) {
                s.copy_char();
                state = CN_INDEX;
            } else if (s.at('.')) {
                s.copy_char();
                state = CN_START_NAME;
            } else {
                return s.finish();
            }
            break;
        case CN_INDEX:
            // Case is kept because the index may name a --define value or an environment variable.
            // An empty index passes through both tests, so "[]" is accepted.
            if (s.at_class(TB_CLS_LETTER_DIGIT))
                s.copy_def_name(false);
            else if (s.at('$'))
                s.copy_char();
            state = CN_INDEX_CLOSE;
            break;
        case CN_INDEX_CLOSE:
            if (!s.at(']'))
                return bad_def_name(dst, src, len);
            s.copy_char();
            state = CN_INDEX_ENDED;
            break;
        case CN_INDEX_ENDED:
            // One component takes one index: "a[1][2]" ends after "a[1]" and returns 3, the bytes
            // left.
            if (!s.at('.'))
                return s.finish();
            s.copy_char();
            state = CN_START_NAME;
            break;
        }
    }
}

def_ent_t *find_def_ent(const char *name, int *indexed)
{
    // Recorded before the search, so names that turn out to be undefined are listed too.
    if (opt_used_defines())
        record_used_name(name);
    return find_def(name, &curr_def_ctx, indexed);
}

def_ent_t *find_def(const char *name, const def_ctx_t *ctx, int *indexed)
{
    int ignored = 0;
    if (indexed == nullptr)
        indexed = &ignored;
    *indexed = 0;
    nestingDepth = 0;
    // This path skips the copy. Such a name has no index, so *indexed rightly stays 0.
    if (plain_canonical_length(name) != 0)  // one component, already canonical
        return find_in_scopes(name, ctx, true);
    char *canon = canonical_copy(name);
    bool innermost = *canon == '.';
    return find_component(canon + (innermost ? 1 : 0), ctx, indexed, !innermost);
}

def_ent_t **find_def_ent_list(const char *name) { return get_def_list(name, &curr_def_ctx); }

def_ent_t **get_def_list(const char *name, const def_ctx_t *ctx)
{
    const char *p = name;
    bool innermost = *p == '.';
    if (innermost)
        p = skip_white(p + 1);
    if (!in_class(*p, TB_CLS_IDENT_START)) {
        std::string shown(name, std::min<size_t>(std::strlen(name), 1023));
        ill_formed_name(shown.c_str());
    }
    char *canon = canonical_copy(p);
    defList.del_used_ct = 0;
    defList.del_level = 0;
    bool found = collect_component(canon, ctx, !innermost);
    // A search limited to the innermost scope that finds nothing still returns a list, holding
    // just the final null.
    if (!found && !innermost)
        return nullptr;
    // Goes through list_append because the array may be full. del_used_ct therefore counts the
    // null as well.
    list_append(nullptr);
    return defList.del_def_ent_ary;
}

def_ent_t *find_by_index(def_ent_t *first, const char *index)
{
    long wanted = 0;
    char *end = nullptr;
    if (*index == ']')
        return first;
    if (*index == '$') {
        if (*skip_white(index + 1) != ']')
            return nullptr;
        // de_etwin is null when the entry has no further twin; the first is then also the last.
        return first->de_etwin != nullptr ? first->de_etwin : first;
    }
    if (in_class(*index, TB_CLS_DECIMAL_DIGIT)) {
        // Base 0 accepts C notation: "0x10" selects index 16 and "010" selects 8.
        wanted = std::strtol(index, &end, 0);
    } else if (in_class(*index, TB_CLS_IDENT_START)) {
        const char *name_end = spn_tb_char_map_chars(index, TB_CLS_DEF_NAME);
        std::string name(index, name_end);
        const char *value = get_define_str(name.c_str(), 1);
        if (value == nullptr || *value == '\0')
            return nullptr;
        char *value_end = nullptr;
        wanted = std::strtol(value, &value_end, 0);
        // The whole value must be a number: "3x" selects nothing.
        if (*value_end != '\0')
            return nullptr;
        // end goes back to the index text, so the check for "]" below serves both forms.
        end = const_cast<char *>(name_end);
    } else {
        return nullptr;
    }
    if (*skip_white(end) != ']')
        return nullptr;

    // Relies on twins being in ascending index order. With indexes 1, 4 and 7, a search for 5
    // stops at 7.
    for (def_ent_t *twin = first; twin != nullptr; twin = twin->de_twin) {
        if (twin->de_index > wanted)
            return nullptr;
        if (twin->de_index == wanted)
            return twin;
    }
    return nullptr;
}

void print_used_defines()
{
    if (used_names.empty())
        return;
    // The shell writes to the same output, so text still buffered here would otherwise appear
    // after the list.
    std::fflush(stdout);
    FILE *fp = popen("echo 'definition names looked up'\n"
                     "sed 's/[-^]/-/g'|sort -u -f\n"
                     "echo 'end of looked up definitions'",
                     "w");
    if (fp == nullptr)
        return;
    for (const std::string &name : used_names)
        std::fprintf(fp, "%s\n", name.c_str());
    // Closing the pipe gives sort its end of input, and pclose waits until the list has been
    // printed.
    pclose(fp);
}
