/*
 * Checks name lookup in definition trees that are built by hand, so that no parser is involved. A
 * small builder makes entries and links them into sibling lists and twin chains, and the fixture
 * installs such a list as the current context and can enter blocks to nest scopes. The tests then
 * cover turning a name into canonical form, finding a single entry, and collecting a list of them.
 * The current context is a global, so the fixture saves it before each test and puts it back
 * afterwards. Names handed to the builder must already be canonical, because it stores them as
 * given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "carvex.h"
#include "defs/defFind.h"
#include "defs/defLoad.h"
#include "run/tembrel.h"

namespace {

// Builds definition trees by hand: entries named in stored (canonical)
// form, grouped into sibling lists with twin chains as the parser makes them.
class tree {
public:
    // The entry keeps the pointers it is given and copies no text, so name and value must outlive
    // the tree; the tests pass string literals.
    def_ent_t *text(const char *name, const char *value, int index = 0)
    {
        def_ent_t *e = make(name, index);
        e->de_type = VALTYP_TEXT;
        e->de_val.dvu_text = const_cast<char *>(value);
        return e;
    }
    // The members are linked here, so they must not be linked again elsewhere. With no members the
    // block gets a null list, which is how the tests make an empty scope.
    def_ent_t *block(const char *name, std::vector<def_ent_t *> members, int index = 0)
    {
        def_ent_t *e = make(name, index);
        e->de_type = VALTYP_BLOCK;
        e->de_val.dvu_entry = link(members);
        return e;
    }
    // Chains entries in order: the first of each name joins the sibling
    // list, later ones of the same name become its twins. Returns the head.
    static def_ent_t *link(const std::vector<def_ent_t *> &entries)
    {
        def_ent_t *head = nullptr, *last = nullptr;
        for (def_ent_t *e : entries) {
            // Names are compared by content through std::string, since equal names need not share
            // one pointer.
            def_ent_t *first = head;
            while (first != nullptr && std::string(first->de_name) != e->de_name)
                first = first->de_next;
            if (first == nullptr) {
                (last ? last->de_next : head) = e;
                // `last` follows the sibling list alone. Twins never move it, so the next new name
                // is hung after the latest first entry.
                last = e;
                continue;
            }
            // The first entry of a name holds the end of its chain in de_etwin, which is null
            // while it has no twin. For a0, a1, a10 the second call finds a0 as tail and sets
            // a0.de_etwin to a1; the third finds a1, links a10 behind it and moves a0.de_etwin to
            // a10. The later twins' own de_etwin is left alone.
            def_ent_t *tail = first->de_etwin ? first->de_etwin : first;
            tail->de_twin = e;
            e->de_ptwin = tail;
            first->de_etwin = e;
        }
        return head;
    }

private:
    def_ent_t *make(const char *name, int index)
    {
        // emplace_back() with no arguments gives a fresh entry whose links start out null, which
        // link() relies on when it looks for ends.
        def_ent_t &e = pool_.emplace_back();
        e.de_name = const_cast<char *>(name);
        e.de_index = index;
        e.de_file = const_cast<char *>("test.def");
        return &e;
    }
    // A deque keeps its elements in place when more are added at the end. In a vector, growing
    // would invalidate the entry pointers already handed out.
    std::deque<def_ent_t> pool_;
};

class DefFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        option_strequate("_-^");
        saved_ = curr_def_ctx;
    }
    void TearDown() override { curr_def_ctx = saved_; }

    void use_root(def_ent_t *first)
    {
        // The null second member ends the chain of scopes, so a search going outward stops here.
        root_ = {first, nullptr};
        curr_def_ctx = root_;
    }
    // Enter a block as FOR does: its members, then the enclosing scopes.
    void enter(def_ent_t *block)
    {
        // The current scope is stored first, because the new context points at that stored copy.
        // outer_ is a deque so that these addresses hold when further blocks are entered.
        outer_.push_back(curr_def_ctx);
        curr_def_ctx = {block->de_val.dvu_entry, &outer_.back()};
    }
    // Reads the text member without looking at the type, so it is meant for text entries. A
    // missing entry becomes "(null)", which a string comparison can handle.
    static const char *value_of(const def_ent_t *e) { return e ? e->de_val.dvu_text : "(null)"; }
    static std::vector<std::string> values_of(def_ent_t **list)
    {
        // A null list and a list holding just its terminator both come out empty here. Tests that
        // must tell them apart look at the pointer itself.
        std::vector<std::string> v;
        for (; list != nullptr && *list != nullptr; ++list)
            v.push_back(value_of(*list));
        return v;
    }

    tree t_;
    def_ctx_t root_{nullptr, nullptr};
    std::deque<def_ctx_t> outer_;
    def_ctx_t saved_{};
};

TEST_F(DefFind, CanonicalNameFoldsAndStopsAtTheText)
{
    // `left` counts the characters not used up. In "  name  TEXT more" the blanks after the name
    // are consumed as well, which leaves the 9 characters of "TEXT more".
    struct {
        const char *src, *canon;
        size_t left;
    } const cases[] = {
        {"Opt-Name . Flag [ 2 ] . x", "opt_name.flag[2].x", 0},
        {"a^b", "a_b", 0},
        {"  name  TEXT more", "name", 9},
        {"name(expr)", "name", 6},
        {"a[My-Idx]", "a[My_Idx]", 0},
        {".a.b", ".a.b", 0},
        {"a[$] 'x'", "a[$]", 3},
        {"a[]", "a[]", 0},
        {"_x:y", "_x:y", 0},
    };
    for (auto c : cases) {
        std::string src(c.src);
        // The canonical form is never longer than the source in these cases, so one extra byte for
        // the terminator is enough.
        std::vector<char> dst(src.size() + 1);
        EXPECT_EQ(canonical_name(dst.data(), src.data(), src.size()), c.left) << c.src;
        EXPECT_STREQ(dst.data(), c.canon) << c.src;
    }
}

TEST_F(DefFind, IllFormedNamesAreCopiedUnchanged)
{
    const char *cases[] = {"9abc", "a[2", "a.[1]", "a[x y]"};
    for (const char *src : cases) {
        std::string s(src);
        std::vector<char> dst(s.size() + 1);
        // The result is one more than the source length, a value no count of remaining characters
        // can reach, so it marks the name as ill-formed.
        EXPECT_EQ(canonical_name(dst.data(), s.data(), s.size()), s.size() + 1) << src;
        EXPECT_STREQ(dst.data(), src);
    }
}

TEST_F(DefFind, CanonicalNameUsesTheEquatedCharacters)
{
    // With "^" taken out of the set, "-" still becomes "_" and "A" is still lowered, but "^"
    // stays. SetUp() restores the usual set for the next test.
    option_strequate("_-");  // "^" no longer equivalent
    std::vector<char> dst(8);
    canonical_name(dst.data(), "A-b^c", 5);
    EXPECT_STREQ(dst.data(), "a_b^c");
}

TEST_F(DefFind, ScopesAreSearchedOutwardUnlessTheNameStartsWithADot)
{
    // Both scopes define a, so the inner one must win. c exists outside alone: plain "c" finds it,
    // while ".c" is confined to the block and finds nothing.
    def_ent_t *blk = t_.block("blk", {t_.text("b", "inner"), t_.text("a", "shadow")});
    use_root(tree::link({t_.text("a", "top"), t_.text("c", "top-c"), blk}));
    enter(blk);

    struct {
        const char *name, *value;
    } const cases[] = {
        {"a", "shadow"}, {"c", "top-c"}, {".c", "(null)"}, {".b", "inner"}, {"b", "inner"}, {"zz", "(null)"},
    };
    for (auto c : cases)
        EXPECT_STREQ(value_of(find_def_ent(c.name, nullptr)), c.value) << c.name;
}

TEST_F(DefFind, AnEmptyInnerScopeStillSeesTheOuterOnes)
{
    // The block's member list is null. A lookup that took this for the end of the search would
    // miss the outer a.
    def_ent_t *empty = t_.block("empty", {});
    use_root(tree::link({t_.text("a", "top"), empty}));
    enter(empty);
    EXPECT_STREQ(value_of(find_def_ent("a", nullptr)), "top");
    EXPECT_EQ(find_def_ent(".a", nullptr), nullptr);
    EXPECT_EQ(values_of(find_def_ent_list("a")), std::vector<std::string>{"top"});
}

TEST_F(DefFind, IndexesSelectTwins)
{
    // The indexes have gaps on purpose: "[$]" must give index 10, the last twin, and "[7]" must
    // find nothing instead of taking the nearest or seventh entry.
    use_root(tree::link({t_.text("a", "a0", 0), t_.text("a", "a1", 1), t_.text("a", "a10", 10)}));
    // A name used as an index takes its number from the environment here. "1" selects a1, while
    // "1x" is no number and, like an unset name, matches nothing.
    setenv("TB_TEST_IDX", "1", 1);
    setenv("TB_TEST_BAD_IDX", "1x", 1);

    struct {
        const char *name, *value;
        int indexed;
    } const cases[] = {
        {"a", "a0", 0},          {"a[]", "a0", 1},        {"a[$]", "a10", 1},
        {"a[1]", "a1", 1},       {"a[ 10 ]", "a10", 1},   {"a[0xa]", "a10", 1},
        {"a[7]", "(null)", 1},   {"a[11]", "(null)", 1},  {"a[TB_TEST_IDX]", "a1", 1},
        {"a[TB_TEST_BAD_IDX]", "(null)", 1},              {"a[TB_TEST_UNSET]", "(null)", 1},
    };
    for (auto c : cases) {
        // Starts at a value that is neither expected result, so a lookup that leaves the flag
        // unwritten fails. "a[]" gives the first twin just as "a" does, but counts as indexed.
        int indexed = -1;
        EXPECT_STREQ(value_of(find_def_ent(c.name, &indexed)), c.value) << c.name;
        EXPECT_EQ(indexed, c.indexed) << c.name;
    }
}

TEST_F(DefFind, MembersAreSearchedInEveryTwinInOrder)
{
    // The twins mix blocks with and without b, a text entry and an empty block. "a.b" has to pass
    // over twins 0 and 1 before it finds b2 in twin 2.
    use_root(tree::link({
        t_.block("a", {t_.text("x", "no-b")}, 0),
        t_.text("a", "text-twin", 1),
        t_.block("a", {t_.text("b", "b2")}, 2),
        t_.block("a", {}, 3),
        t_.block("a", {t_.text("b", "b4"), t_.text("b", "b4-twin", 1)}, 4),
        t_.text("s", "text"),
    }));

    EXPECT_STREQ(value_of(find_def_ent("a.b", nullptr)), "b2");
    EXPECT_STREQ(value_of(find_def_ent("a[4].b[1]", nullptr)), "b4-twin");
    // An explicit index rules out the other twins: a[0] has no b, and the search does not move on
    // to a[2]. A text entry has no members at all.
    EXPECT_EQ(find_def_ent("a[0].b", nullptr), nullptr);
    EXPECT_EQ(find_def_ent("s.b", nullptr), nullptr);
    EXPECT_EQ(find_def_ent("a[1].b", nullptr), nullptr);

    using list = std::vector<std::string>;
    // The list lookup goes on after the first hit and collects b from every twin, in twin order,
    // with the twins of b included.
    EXPECT_EQ(values_of(find_def_ent_list("a.b")), (list{"b2", "b4", "b4-twin"}));
    EXPECT_EQ(values_of(find_def_ent_list("a[4].b")), (list{"b4", "b4-twin"}));
    EXPECT_EQ(values_of(find_def_ent_list("a[1]")), (list{"text-twin"}));
    // There are five entries named a, so slot 5 holds the null that ends the list.
    EXPECT_EQ(find_def_ent_list("a")[5], nullptr);
}

TEST_F(DefFind, ListLookupResultsForMissingNames)
{
    def_ent_t *blk = t_.block("blk", {t_.text("b", "inner")});
    use_root(tree::link({t_.text("a", "top"), blk}));
    enter(blk);

    // A name found in no scope gives a null pointer. A name confined to the innermost scope, or an
    // index no twin has, gives a list whose first slot is null instead, and callers must cope with
    // both.
    EXPECT_EQ(find_def_ent_list("nowhere"), nullptr);
    def_ent_t **innermost = find_def_ent_list(". a");
    // ASSERT ends the test here, as the next line would read through a null pointer.
    ASSERT_NE(innermost, nullptr);
    EXPECT_EQ(innermost[0], nullptr);
    def_ent_t **nothing_below = find_def_ent_list("a[5]");
    ASSERT_NE(nothing_below, nullptr);
    EXPECT_EQ(nothing_below[0], nullptr);
}

TEST_F(DefFind, NamesAreMatchedInCanonicalForm)
{
    use_root(tree::link({t_.text("opt_name", "v"), t_.text("_hidden", "h")}));
    // Each spelling folds to opt_name, the stored form. A leading underscore is part of the name
    // and, unlike a dot, does not restrict the scope.
    const char *spellings[] = {"opt_name", "OPT-NAME", "Opt^Name"};
    for (const char *name : spellings) {
        EXPECT_STREQ(value_of(find_def_ent(name, nullptr)), "v") << name;
        EXPECT_EQ(values_of(find_def_ent_list(name)), std::vector<std::string>{"v"}) << name;
    }
    EXPECT_STREQ(value_of(find_def_ent("_hidden", nullptr)), "h");
}

TEST_F(DefFind, ListLookupOfAnIllFormedNameIsFatal)
{
    // Where canonical_name() reports a bad name through its return value, the list lookup ends the
    // run with a fatal error.
    use_root(tree::link({t_.text("a", "v")}));
    EXPECT_THROW(find_def_ent_list("9a"), tb_fatal_error);
    EXPECT_THROW(find_def_ent_list(".[1]"), tb_fatal_error);
}

}  // namespace
