// The definition tree's operations used directly: the exchange rule, removal,
// the member index against a plain model, entry recycling and the trace line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "carvex.h"
#include "defs/defLoad.h"
#include "run/tembrel.h"

namespace {

class DefTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        option_strequate("_-^");
        reset_def_tree();
        base_ctx = cctx = new_scan_ctx("t.def", "", 0, 7);
        ent_stack[0] = &root_def_ent;
    }
    void TearDown() override { reset_def_tree(); }

    // Names are rewritten in place, so each needs storage of its own.
    def_ent_t *define(const std::string &name, const char *index = nullptr)
    {
        names_.push_back(name);
        // A null index asks for the next free number: 0 for a new name, otherwise one more than
        // the last twin's index.
        def_ent_t *de = number_and_insert_ent(names_.back().data(), index);
        // Gives the entry a complete, empty text value, which is also why the trace line shows
        // "(text)".
        de->de_type = VALTYP_TEXT;
        de->de_val.dvu_text = const_cast<char *>("");
        return de;
    }

    static std::vector<std::string> sibling_names()
    {
        std::vector<std::string> names;
        for (def_ent_t *de = root_def_ent.de_val.dvu_entry; de != nullptr; de = de->de_next)
            names.push_back(de->de_name);
        return names;
    }

    static def_ent_t *head_of(const std::string &name)
    {
        for (def_ent_t *de = root_def_ent.de_val.dvu_entry; de != nullptr; de = de->de_next)
            if (name == de->de_name)
                return de;
        return nullptr;
    }

    // The indexes come in chain order, and an unknown name gives an empty list.
    static std::vector<int> indexes_of(const std::string &name)
    {
        std::vector<int> idx;
        for (def_ent_t *de = head_of(name); de != nullptr; de = de->de_twin)
            idx.push_back(de->de_index);
        return idx;
    }

    // A deque does not move its elements on push_back, so character pointers handed out earlier
    // stay valid; a growing vector would relocate short strings.
    std::deque<std::string> names_;
};

TEST_F(DefTree, LowerIndexTakesOverTheFirstTwinObject)
{
    // The entry for "b" precedes "a" and links to its object, so keeping that object as the head
    // leaves the sibling list as it was.
    define("b");
    def_ent_t *first = define("a", "5");
    def_ent_t *got = define("a", "2");
    EXPECT_EQ(got, first) << "the sibling-list object now carries a[2]";
    EXPECT_EQ(first->de_index, 2);
    ASSERT_NE(first->de_twin, nullptr);
    // The old a[5] now sits in another object behind the head, which must name it as both next and
    // last twin.
    EXPECT_EQ(first->de_twin->de_index, 5);
    EXPECT_EQ(first->de_twin->de_ptwin, first);
    EXPECT_EQ(first->de_etwin, first->de_twin);
    EXPECT_EQ(curr_ent, first);
    EXPECT_EQ(sibling_names(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(DefTree, RemovalKeepsChainsSound)
{
    define("a");
    def_ent_t *a1 = define("a");
    define("a");
    define("b");
    delete_ent(a1);
    EXPECT_EQ(indexes_of("a"), (std::vector<int>{0, 2}));
    // The gap at index 1 is not filled: numbering goes on from the last twin, so 2 is followed by
    // 3.
    define("a");
    EXPECT_EQ(indexes_of("a"), (std::vector<int>{0, 2, 3}));

    // Removing a first twin promotes the next one to its place in the sibling list, still ahead of
    // "b", and that one must lose its back link.
    delete_ent(head_of("a"));
    EXPECT_EQ(sibling_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(indexes_of("a"), (std::vector<int>{2, 3}));
    EXPECT_EQ(head_of("a")->de_ptwin, nullptr);

    // Removes the last sibling, so the next new name has to be appended behind "a" and not behind
    // the entry that is gone.
    delete_ent(head_of("b"));
    EXPECT_EQ(sibling_names(), (std::vector<std::string>{"a"}));
    define("b");
    EXPECT_EQ(sibling_names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(DefTree, RemovingAnUnknownEntryIsFatal)
{
    def_ent_t *stray = new_def_ent();
    stray->de_name = const_cast<char *>("nowhere");
    testing::internal::CaptureStderr();
    EXPECT_THROW(delete_ent(stray), tb_fatal_error);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("attempt to remove unrecorded def entry\n"),
              std::string::npos);

    // Here the name is known but the object is not in its chain, so a matching name alone does not
    // permit a removal.
    define("x");
    def_ent_t *other = new_def_ent();
    other->de_name = const_cast<char *>("x");
    testing::internal::CaptureStderr();
    EXPECT_THROW(delete_ent(other), tb_fatal_error);
    testing::internal::GetCapturedStderr();
}

// Many names in one block go through the hash index; every insertion and
// removal must agree with a plain model of the sibling list.
TEST_F(DefTree, LargeBlocksAgreeWithAModel)
{
    // A fixed seed gives the same sequence of steps on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    std::vector<std::string> order;                 // sibling order
    std::map<std::string, std::vector<int>> model;  // name -> indexes
    for (int step = 0; step < 6000; step++) {
        std::string name = "n" + std::to_string(rng() % 700);
        // About one step in five tries a removal; if the name is not defined at that moment, the
        // step falls through to an insertion.
        if (rng() % 5 == 0 && model.count(name) != 0) {
            def_ent_t *head = head_of(name);
            def_ent_t *victim = head;
            // Goes at most two twins down and stops at the end of a shorter chain, so heads,
            // middle and last twins all get removed over the run.
            for (unsigned skip = rng() % 3; skip > 0 && victim->de_twin != nullptr; skip--)
                victim = victim->de_twin;
            auto &idx = model[name];
            idx.erase(std::find(idx.begin(), idx.end(), victim->de_index));
            delete_ent(victim);
            // With its last index gone the name leaves the sibling order too, and a later
            // definition puts it at the end again with index 0.
            if (idx.empty()) {
                model.erase(name);
                order.erase(std::find(order.begin(), order.end(), name));
            }
            continue;
        }
        define(name);
        if (model.count(name) == 0)
            order.push_back(name);
        auto &idx = model[name];
        // Mirrors the numbering rule: after {0, 2} comes 3, and an empty list starts at 0.
        idx.push_back(idx.empty() ? 0 : idx.back() + 1);
    }
    EXPECT_EQ(sibling_names(), order);
    for (const auto &[name, idx] : model)
        EXPECT_EQ(indexes_of(name), idx) << name;
}

TEST_F(DefTree, FreedEntriesAreReusedFirst)
{
    def_ent_t *a = new_def_ent();
    def_ent_t *b = new_def_ent();
    EXPECT_NE(a, b);
    // Leaves a mark in the entry before it is freed; without it the zero check on the reused
    // object would prove nothing.
    b->de_line = 99;
    free_def_ent(b);
    def_ent_t *c = new_def_ent();
    EXPECT_EQ(c, b);
    EXPECT_EQ(c->de_line, 0) << "entries come zero-filled";

    // None of these entries is freed and each is named after its check, so a null name shows that
    // no object in use was handed out again.
    for (int i = 0; i < 300; i++) {
        def_ent_t *de = new_def_ent();
        EXPECT_EQ(de->de_name, nullptr);
        de->de_name = const_cast<char *>("used");
    }
}

TEST_F(DefTree, TraceLineShowsEntryAndDepth)
{
    // The name comes back as "some_name": letters are lowered, and "-" becomes "_", the first
    // character of the equivalence set.
    def_ent_t *de = define("Some-Name", "3");
    FILE *saved = trace_fp;
    trace_fp = tmpfile();
    // One level of depth accounts for the two leading blanks in the expected line; the depth is
    // put back at once because it is global.
    ent_stack_depth = 1;
    print_ent(de);
    ent_stack_depth = 0;
    char line[256] = {};
    rewind(trace_fp);
    ASSERT_NE(fgets(line, sizeof line, trace_fp), nullptr);
    fclose(trace_fp);
    trace_fp = saved;

    char expected[256];
    snprintf(expected, sizeof expected, "  some_name[3] (text) from t.def/7 at %p\n",
             static_cast<void *>(de));
    EXPECT_STREQ(line, expected);
}

}  // namespace
