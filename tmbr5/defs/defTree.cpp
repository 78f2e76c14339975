// The definition tree: entry allocation, insertion and removal while a
// reader runs, the open-block stack, and the scan contexts with the text
// read into them.
#include "defs/defTree.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "carvex.h"
#include "output/sourceFile.h"
#include "run/opts.h"
#include "run/position.h"
#include "run/tembrel.h"
#include "tb-char-map.h"

scan_ctx_t *base_ctx = nullptr;
scan_ctx_t *cctx = nullptr;
scan_ctx_t *end_ctx = nullptr;

namespace {

bool definitions_position(tb_source_position_t *pos)
{
    if (cctx == nullptr)
        return false;
    *pos = {cctx->scx_fname, cctx->scx_line};
    return true;
}

// Before main: messages name the definitions being scanned.
[[maybe_unused]] const bool position_registered = (set_definitions_position_source(definitions_position), true);

}  // namespace

def_ent_t *dft_ent_stack[16] = {};
def_ent_t **ent_stack = dft_ent_stack;
int ent_stack_depth = 0;
int ent_stack_sz = static_cast<int>(std::size(dft_ent_stack));

def_ent_t *curr_ent = nullptr;

static char bogus_name[] = "@BOGUS@";
def_ent_t root_def_ent = {nullptr, nullptr, nullptr, nullptr, bogus_name, 0,
                          {nullptr}, bogus_name, 0, VALTYP_BLOCK};

def_ctx_t root_def_ctx = {nullptr, nullptr};
def_ctx_t curr_def_ctx = {nullptr, nullptr};

def_ent_t *free_de_list = nullptr;
void *de_blocks = nullptr;

namespace {

// ------------------------------------------------------------ allocation

constexpr int ENTRIES_PER_BLOCK = 102;

struct de_block_t {
    de_block_t *link;  // the block allocated before this one
    def_ent_t ents[ENTRIES_PER_BLOCK];
};

// Every scan context made here, so that reset_def_tree can release them.
std::vector<scan_ctx_t *> all_scan_ctxs;
// Values on the heap of their own (keep_def_value).
std::vector<char *> heap_values;

size_t scan_ctx_bytes(size_t text_size)
{
    return sizeof(scan_ctx_t) + text_size + 1 + SCAN_TEXT_SLACK;
}

scan_ctx_t *alloc_scan_ctx(size_t text_size)
{
    auto *ctx = static_cast<scan_ctx_t *>(cx_malloc(scan_ctx_bytes(text_size)));
    std::memset(ctx, 0, scan_ctx_bytes(text_size));
    ctx->scx_data = ctx->scx_scan = reinterpret_cast<char *>(ctx + 1);
    ctx->scx_line = 1;
    all_scan_ctxs.push_back(ctx);
    return ctx;
}

// ----------------------------------------------------- member name index
//
// Finding a name among a block's members walks its sibling list. A block
// with many distinct names would make that quadratic, so the members of
// each open block with more than a few of them are also kept in a hash
// table (open addressing, linear probing). It gives exactly the result of
// the walk: names are stored in canonical form, compared byte for byte.

constexpr size_t INDEX_THRESHOLD = 8;

size_t name_hash(const char *name)
{
    size_t h = 14695981039346656037ull;
    for (; *name; name++) {
        h ^= static_cast<unsigned char>(*name);
        h *= 1099511628211ull;
    }
    return h;
}

class member_index {
public:
    // Make this the index of `blk`'s members. It is rebuilt when it was
    // another block's, or when the block's member list is no longer the one
    // indexed: an entry that held a closed block can get a new block value
    // by the exchange of contents when a lower index arrives.
    void track(def_ent_t *blk)
    {
        if (blk == block_ && blk->de_val.dvu_entry == first_)
            return;
        clear();
        block_ = blk;
        first_ = blk->de_val.dvu_entry;
        for (def_ent_t *de = blk->de_val.dvu_entry; de != nullptr; de = de->de_next) {
            tail_ = de;
            count_++;
        }
        if (count_ > INDEX_THRESHOLD)
            rebuild();
    }

    void clear()
    {
        block_ = tail_ = first_ = nullptr;
        count_ = 0;
        slots_.clear();
    }

    def_ent_t *block() const { return block_; }
    def_ent_t *tail() const { return tail_; }

    // The first twin named `name`, or null.
    def_ent_t *find(const char *name) const
    {
        if (slots_.empty()) {
            for (def_ent_t *de = block_->de_val.dvu_entry; de != nullptr; de = de->de_next)
                if (std::strcmp(de->de_name, name) == 0)
                    return de;
            return nullptr;
        }
        for (size_t i = name_hash(name) & mask();; i = (i + 1) & mask()) {
            def_ent_t *de = slots_[i];
            if (de == nullptr || std::strcmp(de->de_name, name) == 0)
                return de;
        }
    }

    // `head` was appended to the sibling list.
    void added(def_ent_t *head)
    {
        first_ = block_->de_val.dvu_entry;
        tail_ = head;
        count_++;
        if (!slots_.empty() && count_ * 2 <= slots_.size())
            place(head);
        else if (count_ > INDEX_THRESHOLD)
            rebuild();
    }

    // `next` took the place of `head` in the sibling list.
    void replaced(def_ent_t *head, def_ent_t *next)
    {
        first_ = block_->de_val.dvu_entry;
        if (tail_ == head)
            tail_ = next;
        if (!slots_.empty())
            slots_[slot_of(head)] = next;
    }

    // `head` left the sibling list; `prev` was its predecessor (or null).
    void removed(def_ent_t *head, def_ent_t *prev)
    {
        first_ = block_->de_val.dvu_entry;
        if (tail_ == head)
            tail_ = prev;
        count_--;
        if (!slots_.empty())
            erase_slot(slot_of(head));
    }

private:
    size_t mask() const { return slots_.size() - 1; }

    size_t slot_of(def_ent_t *head) const
    {
        size_t i = name_hash(head->de_name) & mask();
        while (slots_[i] != head)
            i = (i + 1) & mask();
        return i;
    }

    void place(def_ent_t *head)
    {
        size_t i = name_hash(head->de_name) & mask();
        while (slots_[i] != nullptr)
            i = (i + 1) & mask();
        slots_[i] = head;
    }

    void rebuild()
    {
        size_t size = 32;
        while (size < count_ * 4)
            size *= 2;
        slots_.assign(size, nullptr);
        for (def_ent_t *de = block_->de_val.dvu_entry; de != nullptr; de = de->de_next)
            place(de);
    }

    // Backward-shift deletion keeps every probe sequence unbroken.
    void erase_slot(size_t hole)
    {
        slots_[hole] = nullptr;
        for (size_t i = (hole + 1) & mask(); slots_[i] != nullptr; i = (i + 1) & mask()) {
            size_t home = name_hash(slots_[i]->de_name) & mask();
            bool movable = (i > hole) ? (home <= hole || home > i) : (home <= hole && home > i);
            if (movable) {
                slots_[hole] = slots_[i];
                slots_[i] = nullptr;
                hole = i;
            }
        }
    }

    def_ent_t *block_ = nullptr;
    def_ent_t *first_ = nullptr;  // the block's first member when last seen
    def_ent_t *tail_ = nullptr;
    size_t count_ = 0;
    std::vector<def_ent_t *> slots_;
};

// One index per open-block depth.
std::vector<member_index> member_indexes;

member_index &innermost_index()
{
    if (member_indexes.size() <= static_cast<size_t>(ent_stack_depth))
        member_indexes.resize(ent_stack_depth + 1);
    member_index &idx = member_indexes[ent_stack_depth];
    idx.track(ent_stack[ent_stack_depth]);
    return idx;
}

// ------------------------------------------------------------ insertion

int32_t index_value(const char *name, long val, const char *text)
{
    if (val < INT32_MIN || val > INT32_MAX)
        tb_abend_at(aprf_str("Index value out of range for %s:  %s\n\tin %s on line %d\n", name,
                             text, cctx->scx_fname, cctx->scx_line));
    return static_cast<int32_t>(val);
}

// The index an index text denotes, or NO_INDEX.
int32_t parse_index(const char *name, const char *index_text)
{
    if (index_text == nullptr)
        return NO_INDEX;
    if (tb_char_in_class(*index_text, TB_CLS_NUMBER_LEAD))
        return index_value(name, std::strtol(index_text, nullptr, 0), index_text);

    const char *end = spn_tb_char_map_chars(index_text, TB_CLS_DEF_NAME);
    std::string def_name(index_text, end);
    const char *val = get_define_str(def_name.c_str(), 1);
    if (val == nullptr)
        return NO_INDEX;
    return index_value(name, std::strtol(val, nullptr, 0), val);
}

[[noreturn]] void duplicate_index(const def_ent_t *de)
{
    tb_abend_at(aprf_str("Duplicate value index for %s:  %d\n\tin %s on line %d\n", de->de_name,
                         de->de_index, de->de_file, de->de_line));
}

[[noreturn]] void unrecorded_entry()
{
    tb_abend_at("attempt to remove unrecorded def entry\n");
}

// The last twin of the chain that starts at `head`. A chain whose last-twin
// link names the head itself (left so by a removal) has one entry.
def_ent_t *last_twin(def_ent_t *head)
{
    return head->de_etwin != nullptr ? head->de_etwin : head;
}

void append_twin(def_ent_t *head, def_ent_t *de)
{
    def_ent_t *last = last_twin(head);
    de->de_ptwin = last;
    last->de_twin = de;
    head->de_etwin = de;
}

// Swap the contents of two entries, leaving every link in place.
void exchange_content(def_ent_t *a, def_ent_t *b)
{
    std::swap(a->de_name, b->de_name);
    std::swap(a->de_index, b->de_index);
    std::swap(a->de_val, b->de_val);
    std::swap(a->de_file, b->de_file);
    std::swap(a->de_line, b->de_line);
    std::swap(a->de_type, b->de_type);
}

// `de` has a lower index than the first twin `head`: it becomes the first
// twin without disturbing the sibling list.
def_ent_t *insert_before_head(def_ent_t *head, def_ent_t *de)
{
    exchange_content(head, de);
    def_ent_t *old_next = head->de_twin;
    de->de_twin = old_next;
    if (old_next != nullptr)
        old_next->de_ptwin = de;
    de->de_ptwin = head;
    head->de_twin = de;
    if (head->de_etwin == nullptr || head->de_etwin == head)
        head->de_etwin = de;
    return head;
}

// `de` has a higher index than the first twin: place it in index order.
def_ent_t *insert_in_chain(def_ent_t *head, def_ent_t *de)
{
    def_ent_t *at = head->de_twin;
    while (at != nullptr && at->de_index < de->de_index)
        at = at->de_twin;
    if (at == nullptr) {
        append_twin(head, de);
        return de;
    }
    if (at->de_index == de->de_index)
        duplicate_index(de);
    de->de_twin = at;
    de->de_ptwin = at->de_ptwin;
    at->de_ptwin->de_twin = de;
    at->de_ptwin = de;
    return de;
}

}  // namespace

// ------------------------------------------------------------ entries

def_ent_t *new_def_ent()
{
    if (free_de_list == nullptr) {
        auto *blk = static_cast<de_block_t *>(cx_malloc(sizeof(de_block_t)));
        blk->link = static_cast<de_block_t *>(de_blocks);
        de_blocks = blk;
        for (int i = 0; i < ENTRIES_PER_BLOCK - 2; i++)
            blk->ents[i].de_next = &blk->ents[i + 1];
        blk->ents[ENTRIES_PER_BLOCK - 2].de_next = nullptr;
        free_de_list = &blk->ents[0];
        def_ent_t *de = &blk->ents[ENTRIES_PER_BLOCK - 1];
        std::memset(de, 0, sizeof(*de));
        return de;
    }
    def_ent_t *de = free_de_list;
    free_de_list = de->de_next;
    std::memset(de, 0, sizeof(*de));
    return de;
}

void free_def_ent(def_ent_t *de)
{
    de->de_next = free_de_list;
    free_de_list = de;
}

void begin_def_tree()
{
    root_def_ctx.dcx_defent = &root_def_ent;
    ent_stack_depth = 0;
    ent_stack[0] = &root_def_ent;
}

// The open-block stack grows by half of itself; the first time it leaves
// its static storage.
static void grow_ent_stack()
{
    int new_sz = ent_stack_sz + ent_stack_sz / 2;
    if (ent_stack == dft_ent_stack) {
        auto **moved = static_cast<def_ent_t **>(cx_malloc(new_sz * sizeof(def_ent_t *)));
        std::memcpy(moved, dft_ent_stack, sizeof(dft_ent_stack));
        ent_stack = moved;
    } else {
        ent_stack = static_cast<def_ent_t **>(cx_realloc(ent_stack, new_sz * sizeof(def_ent_t *)));
    }
    ent_stack_sz = new_sz;
}

void push_open_block(def_ent_t *blk)
{
    if (++ent_stack_depth >= ent_stack_sz)
        grow_ent_stack();
    ent_stack[ent_stack_depth] = blk;
}

def_ent_t *close_open_block()
{
    return ent_stack[ent_stack_depth--];
}

// Back to the static storage, freeing the grown stack if there is one.
static void release_ent_stack()
{
    if (ent_stack != dft_ent_stack)
        free(ent_stack);
    ent_stack = dft_ent_stack;
    ent_stack_sz = static_cast<int>(std::size(dft_ent_stack));
}

void end_def_tree()
{
    release_ent_stack();
    root_def_ctx.dcx_defent = root_def_ent.de_val.dvu_entry;
}

def_ent_t *number_and_insert_ent(char *name, const char *index_text)
{
    def_ent_t *de = new_def_ent();
    de->de_name = name;
    de->de_file = cctx->scx_fname;
    de->de_line = cctx->scx_line;
    de->de_index = parse_index(name, index_text);
    option_strtransform(name, name);
    de->de_type = VALTYP_UNKNOWN;
    curr_ent = insert_ent(de);
    return curr_ent;
}

def_ent_t *insert_ent(def_ent_t *de)
{
    member_index &idx = innermost_index();
    def_ent_t *blk = idx.block();

    def_ent_t *head = idx.find(de->de_name);
    if (head == nullptr) {
        if (de->de_index == NO_INDEX)
            de->de_index = 0;
        if (idx.tail() == nullptr)
            blk->de_val.dvu_entry = de;
        else
            idx.tail()->de_next = de;
        idx.added(de);
        return de;
    }

    if (de->de_index == NO_INDEX) {
        de->de_index = last_twin(head)->de_index + 1;
        append_twin(head, de);
        return de;
    }
    if (head->de_index > de->de_index)
        return insert_before_head(head, de);
    if (head->de_index == de->de_index)
        duplicate_index(de);
    return insert_in_chain(head, de);
}

void delete_ent(def_ent_t *de)
{
    member_index &idx = innermost_index();
    def_ent_t *blk = idx.block();

    def_ent_t *prev = nullptr;
    def_ent_t *head = blk->de_val.dvu_entry;
    while (head != nullptr && std::strcmp(head->de_name, de->de_name) != 0) {
        prev = head;
        head = head->de_next;
    }
    if (head == nullptr)
        unrecorded_entry();

    def_ent_t **link = prev != nullptr ? &prev->de_next : &blk->de_val.dvu_entry;
    if (head->de_twin == nullptr) {
        if (head != de)
            unrecorded_entry();
        *link = head->de_next;
        idx.removed(head, prev);
    } else if (head == de) {
        def_ent_t *next = de->de_twin;
        next->de_next = de->de_next;
        next->de_etwin = de->de_etwin == next ? nullptr : de->de_etwin;  // one entry left
        next->de_ptwin = nullptr;
        *link = next;
        idx.replaced(head, next);
    } else {
        if (de->de_twin == nullptr) {
            if (head->de_etwin != de)
                unrecorded_entry();
            head->de_etwin = de->de_ptwin == head ? nullptr : de->de_ptwin;
        } else {
            de->de_twin->de_ptwin = de->de_ptwin;
        }
        de->de_ptwin->de_twin = de->de_twin;
    }

    for (member_index &other : member_indexes)
        if (other.block() == de)
            other.clear();
    free_def_ent(de);
}

void print_ent(def_ent_t *de)
{
    static const char blanks[] = "                                ";  // 32
    int indent = 2 * ent_stack_depth;
    if (indent > 32)
        indent = 32;
    const char *kind;
    switch (de->de_type) {
    case VALTYP_UNKNOWN: kind = "unknown"; break;
    case VALTYP_TEXT: kind = "text"; break;
    case VALTYP_BLOCK: kind = "block"; break;
    default: kind = "INVALID"; break;
    }
    fprintf(trace_fp, "%s%s[%d] (%s) from %s/%d at %p\n", blanks + 32 - indent, de->de_name,
            de->de_index, kind, de->de_file, de->de_line, static_cast<void *>(de));
}

// ------------------------------------------------------------ scan contexts

scan_ctx_t *new_scan_ctx(const char *fname, const char *text, size_t len, int line)
{
    scan_ctx_t *ctx = alloc_scan_ctx(len);
    std::memcpy(ctx->scx_data, text, len);
    ctx->scx_fname = cx_strdup(fname);
    ctx->scx_line = line;
    return ctx;
}

void push_scan_ctx(scan_ctx_t *ctx)
{
    ctx->scx_next = cctx;
    cctx = ctx;
}

void pop_context()
{
    scan_ctx_t *done = cctx;
    cctx = done->scx_next;
    done->scx_next = end_ctx;
    end_ctx = done;
}

// ------------------------------------------------------- reading text

namespace {

constexpr size_t STDIN_MIN_GROWTH = 4096;


// Reads the whole stream into a new context named `name`, line 1; *len is
// the number of bytes read (possibly none). A regular file fills a buffer
// of exactly its size; a stream grows its buffer as it goes.
scan_ctx_t *read_stream(FILE *fp, const char *name, size_t size, bool regular, size_t *len)
{
    scan_ctx_t *ctx = alloc_scan_ctx(size);
    size_t used = 0;
    for (;;) {
        if (used == size) {
            if (regular)
                break;
            size_t grow = size / 2 > STDIN_MIN_GROWTH ? size / 2 : STDIN_MIN_GROWTH;
            scan_ctx_t *moved = static_cast<scan_ctx_t *>(cx_realloc(ctx, scan_ctx_bytes(size + grow)));
            all_scan_ctxs.back() = ctx = moved;
            size += grow;
        }
        char *text = reinterpret_cast<char *>(ctx + 1);
        size_t got = fread(text + used, 1, size - used, fp);
        used += got;
        if (got != 0)
            continue;
        if (!ferror(fp))
            break;
        if (errno == EINTR) {
            clearerr(fp);
            continue;
        }
        tb_fserr("read", name);
    }

    ctx->scx_data = ctx->scx_scan = reinterpret_cast<char *>(ctx + 1);
    std::memset(ctx->scx_data + used, 0, 1 + SCAN_TEXT_SLACK);
    ctx->scx_fname = cx_strdup(name);
    ctx->scx_line = 1;
    *len = used;
    return ctx;
}

void reject_nul_bytes(const scan_ctx_t *ctx, size_t len)
{
    tb_reject_nul_bytes(ctx->scx_data, len, "definitions", ctx->scx_fname);
}

// The files that contexts were read from, for finding #include cycles.
std::unordered_map<const scan_ctx_t *, def_file_id_t> ctx_files;


}  // namespace

scan_ctx_t *read_def_stream(FILE *fp, const char *name, size_t size_hint)
{
    size_t len = 0;
    scan_ctx_t *ctx = read_stream(fp, name, size_hint, false, &len);
    if (len == 0)
        tb_abend_at("No definition data were read");
    reject_nul_bytes(ctx, len);
    return ctx;
}

scan_ctx_t *read_def_file(const char *path, size_t size)
{
    FILE *fp = fopen(path, "r");
    if (fp == nullptr)
        tb_fserr("open", path);
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        int err = errno;
        fclose(fp);
        errno = err;
        tb_fserr("stat", path);
    }
    size_t len = 0;
    scan_ctx_t *ctx = read_stream(fp, path, size, true, &len);
    fclose(fp);
    if (len == 0)
        return nullptr;
    reject_nul_bytes(ctx, len);
    ctx_files[ctx] = def_file_id_t{st.st_dev, st.st_ino, path};
    return ctx;
}

const def_file_id_t *ctx_file_id(const scan_ctx_t *ctx)
{
    auto found = ctx_files.find(ctx);
    return found != ctx_files.end() ? &found->second : nullptr;
}

char *keep_def_value(char *text)
{
    heap_values.push_back(text);
    return text;
}

void clear_def_tree()
{
    for (scan_ctx_t *ctx : all_scan_ctxs) {
        free(ctx->scx_fname);
        free(ctx);
    }
    all_scan_ctxs.clear();
    for (char *text : heap_values)
        free(text);
    heap_values.clear();
    ctx_files.clear();
    base_ctx = cctx = end_ctx = nullptr;

    while (de_blocks != nullptr) {
        auto *blk = static_cast<de_block_t *>(de_blocks);
        de_blocks = blk->link;
        free(blk);
    }
    free_de_list = nullptr;
    member_indexes.clear();

    release_ent_stack();
    std::memset(dft_ent_stack, 0, sizeof(dft_ent_stack));
    ent_stack_depth = 0;
    curr_ent = nullptr;
    root_def_ent.de_val.dvu_entry = nullptr;
    root_def_ctx = {nullptr, nullptr};
    curr_def_ctx = {nullptr, nullptr};
}
