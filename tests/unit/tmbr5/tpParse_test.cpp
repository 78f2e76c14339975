// Cutting template bodies into macros: texts, markers, lines, backslash
// ends, empty macros, nesting and missing ends.
#include "template/tpParse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "run/tembrel.h"
#include "template/loadPseudo.h"
#include "template/tpLoad.h"
#include "test_support.h"

namespace {

using namespace tpl_test;

// One line per macro: "Name@line", the stored name after "|", the text
// after ":".
std::vector<std::string> macros_of(const templ_t *tpl)
{
    std::vector<std::string> out;
    for (int i = 0; i < tpl->td_mac_ct; ++i) {
        const macro_t &m = tpl->td_macros[i];
        std::string d = std::string(tb_fun_name(m.md_code)) + "@" + std::to_string(m.md_line);
        if (m.md_name_off != 0)
            d += std::string("|") + tpl_str(tpl, m.md_name_off);
        if (m.md_txt_off != 0)
            d += std::string(":") + tpl_str(tpl, m.md_txt_off);
        out.push_back(d);
    }
    return out;
}

class Body : public testing::Test {
protected:
    void SetUp() override { reset_engine(); }
    void TearDown() override { release_engine(); }

    std::shared_ptr<void> dir_ = enter_work_dir();

    std::vector<std::string> parse(const std::string &body)
    {
        templ_t *tpl = load_template("[+ tembrel5 template +]\n" + body, "t.tpl");
        std::vector<std::string> out = macros_of(tpl);
        tpl_unload(tpl);
        return out;
    }
    std::string failure(const std::string &body)
    {
        return fatal_message([&] { parse(body); });
    }
};

using macro_list = std::vector<std::string>;

TEST_F(Body, TextsAndMacros)
{
    struct row {
        const char *body;
        macro_list expect;
    };
    const std::vector<row> rows = {
        {"", {}},
        {"just text\n", {"Text@2:just text\n"}},
        {"a [+ x +] b\nc[+y+]\n", {"Text@2:a ", "Unknown@2|x", "Text@2: b\nc", "Unknown@3|y",
                                   "Text@3:\n"}},
        {"[+ x +][+ y +]", {"Unknown@2|x", "Unknown@2|y"}},
        {"lone [ and + and +\n", {"Text@2:lone [ and + and +\n"}},
        // Markers right after their own first characters, and cut off at
        // the end of the text.
        {"a[[[+ x ++] b[", {"Text@2:a[[", "Unknown@2|x:+", "Text@2: b["}},
        {"[+ x ([ y) +]text [", {"Unknown@2|x:([ y)", "Text@2:text ["}},
        // A keyword on a later line than the start marker.
        {"[+\n\n  name  more text \n +]", {"Unknown@4|name:more text"}},
        // A name that only begins like a keyword, and IF directly followed
        // by a hyphen.
        {"[+ IFx +][+ CONTINUE_a +]", {"Unknown@2|IFx", "Unknown@2|CONTINUE_a"}},
        {"[+ a-b^c:d +][+ name: +]", {"Unknown@2|a-b^c:d", "Unknown@2|name::"}},
    };
    for (const row &r : rows)
        EXPECT_EQ(parse(r.body), r.expect) << r.body;
}

TEST_F(Body, CommentsLeaveNothing)
{
    EXPECT_EQ(parse("a[+# comment +]b"), (macro_list{"Text@2:a", "Text@2:b"}));
    EXPECT_EQ(parse("[+ x ;c1\n  ;c2\n +]"), (macro_list{"Unknown@2|x"}));
    EXPECT_EQ(parse("[+ x ;c1\n  text +]"), (macro_list{"Unknown@2|x:text"}));
}

TEST_F(Body, BackslashBeforeTheEndEatsTheLineBreak)
{
    EXPECT_EQ(parse("[+ x \\+]  \nnext [+ y +]"),
              (macro_list{"Unknown@2|x", "Text@3:next ", "Unknown@3|y"}));
    // Without the backslash the line break stays.
    EXPECT_EQ(parse("[+ x +]\nnext"), (macro_list{"Unknown@2|x", "Text@2:\nnext"}));
}

TEST_F(Body, EmptyMacroWarnsAndVanishes)
{
    testing::internal::CaptureStderr();
    macro_list got = parse("a\n[+   \n +]b");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: empty macro in t.tpl line 4\n");
    EXPECT_EQ(got, (macro_list{"Text@2:a\n", "Text@4:b"}));
}

TEST_F(Body, CompoundNamesAreCanonical)
{
    EXPECT_EQ(parse("[+ Opt-Name [ 3 ] +]"), (macro_list{"Unknown@2|opt_name[3]"}));
    EXPECT_EQ(parse("[+ a.B[2].c  (x) +]"), (macro_list{"Unknown@2|a.b[2].c:(x)"}));
}

TEST_F(Body, Failures)
{
    struct row {
        const char *body;
        const char *expect;
    };
    const std::vector<row> rows = {
        {"text\n[+ x", "Error in template t.tpl, line 3\n\tmacro has no end\n"},
        {"[+ x [+ y +]", "macros cannot nest"},
        {"[+ ELSE +]", "Unknown macro or invalid context in t.tpl line 2:\n\tELSE\n"},
        // The source is quoted from the argument on, at most 60 characters.
        {"[+ ENDIF  stray text +]", "invalid context in t.tpl line 2:\n\tENDIF:  stray text +]\n"},
        {"[+ 9lives +]", "invalid context in t.tpl line 2:\n\tBogus:  9lives +]\n"},
        {"[+ @ +]", "invalid context in t.tpl line 2:\n\tBogus:  @ +]\n"},
        {"[+ ! sel +]\nand a long line of text after it that is cut off right about here",
         "\tSELECT:  ! sel +]\nand a long line of text after it that is cut off ri\n"},
    };
    for (const row &r : rows) {
        std::string msg = failure(r.body);
        EXPECT_NE(msg.find(r.expect), std::string::npos) << r.body << "\n--- got:\n" << msg;
    }
}

TEST_F(Body, EndingLoaderStopsTheBodyAfterItsMacro)
{
    // A block's loader parses its body with a table of its own, in which
    // its end keyword ends the body.
    static load_proc_table_t block_table = base_load_table;
    block_table[FTYP_ENDWHILE] = mLoad_Ending;
    load_pseudo_mac("[+ tembrel5 template +]\n", "blk.tpl");

    alignas(templ_t) static char store[4096];
    std::memset(store, 0, sizeof store);
    auto *tpl = reinterpret_cast<templ_t *>(store);
    tpl->td_mac_ct = 8;
    tpl->td_file = "blk.tpl";
    tpl->td_text = reinterpret_cast<char *>(tpl->td_macros + 8);
    tpl->td_scan = tpl->td_text + 1;
    current_tpl = tpl;

    const char *scan = "A[+ x +]B[+ ENDWHILE +]C";
    load_proc_table = &block_table;
    macro_t *end = parse_tpl(tpl->td_macros, &scan);
    load_proc_table = &base_load_table;
    EXPECT_EQ(end - tpl->td_macros, 3);
    EXPECT_STREQ(scan, "C");
    EXPECT_EQ(end->md_code, FTYP_BOGUS);  // the end keyword's slot is free again

    end = parse_tpl(end, &scan);
    EXPECT_EQ(scan, nullptr);
    EXPECT_EQ(end - tpl->td_macros, 4);
    EXPECT_STREQ(tpl_str(tpl, tpl->td_macros[3].md_txt_off), "C");
    current_tpl = nullptr;
}

}  // namespace
