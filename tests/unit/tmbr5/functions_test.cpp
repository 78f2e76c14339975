// Macro keyword lookup, the procedure tables and the unknown-name handler.
#include "template/functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "template/tpLoad.h"
#include "test_support.h"

namespace {

using namespace tpl_test;

// A record with room for a few macros and names, current for func_code.
class scratch_template {
public:
    scratch_template()
    {
        // Zeroing also makes the text area start as an empty string, which is what a macro with
        // name offset 0 reads.
        std::memset(store_, 0, sizeof store_);
        tpl_ = reinterpret_cast<templ_t *>(store_);
        tpl_->td_mac_ct = 4;
        tpl_->td_file = "k.tpl";
        // The text area begins right behind the macro array, so the 4 here has to match td_mac_ct.
        tpl_->td_text = reinterpret_cast<char *>(tpl_->td_macros + 4);
        // Stored names start at offset 1, which keeps offset 0 free to mean that there is none.
        tpl_->td_scan = tpl_->td_text + 1;
        // func_code receives only the scan pointer; it finds the template and the macro to fill in
        // through these globals.
        current_tpl = tpl_;
        cur_macro = tpl_->td_macros;
    }
    ~scratch_template()
    {
        // The globals point into store_, which ends with this object.
        current_tpl = nullptr;
        cur_macro = nullptr;
    }
    templ_t *tpl() { return tpl_; }

private:
    // A plain char array may start at any address, so it is aligned for the record placed in it.
    alignas(templ_t) char store_[2048];
    templ_t *tpl_;
};

TEST(FuncCode, KeywordsNamesAndPunctuation)
{
    reset_engine();
    struct row {
        const char *text;
        mac_func_t code;
        const char *rest;   // what is left after the keyword or name
        const char *name;   // the name stored for an unknown name
    };
    // A hyphen ends a keyword but a letter or an underscore does not: "IF-x" is IF with "-x" left
    // over, while "IFx" and "IF_" are names. Where punctuation picks the code, the scan pointer
    // stays put, so the handler still sees that character.
    const std::vector<row> rows = {
        {"FOR x", FTYP_FOR, " x", ""},
        {"for x", FTYP_FOR, " x", ""},
        {"eNdWhIlE", FTYP_ENDWHILE, "", ""},
        {"IF-x", FTYP_IF, "-x", ""},
        {"IFx", FTYP_UNKNOWN, "", "IFx"},
        {"IF_", FTYP_UNKNOWN, "", "IF_"},
        {"INCLUDE \"f\"", FTYP_INCLUDE, " \"f\"", ""},
        {"INVOKE m", FTYP_INVOKE, " m", ""},
        {"BREAK", FTYP_BREAK, "", ""},
        {"WHILE(x)", FTYP_WHILE, "(x)", ""},
        {"a-b:c: z", FTYP_UNKNOWN, ": z", "a-b:c"},
        {"_x", FTYP_BOGUS, "_x", ""},  // "_" counts as punctuation first
        {"# c", FTYP_COMMENT, "# c", ""},
        {"(x)", FTYP_EXPR, "(x)", ""},
        {"`x`", FTYP_EXPR, "`x`", ""},
        {"~ x", FTYP_SELECT, "~ x", ""},
        {"!x", FTYP_SELECT, "!x", ""},
        {"@x", FTYP_BOGUS, "@x", ""},
        {"9x", FTYP_BOGUS, "9x", ""},
    };
    for (const row &r : rows) {
        // A new record for each row keeps a name stored by one row from showing up in the next.
        scratch_template st;
        const char *scan = r.text;
        EXPECT_EQ(func_code(&scan), r.code) << r.text;
        EXPECT_STREQ(scan, r.rest) << r.text;
        EXPECT_STREQ(tpl_str(st.tpl(), cur_macro->md_name_off), r.name) << r.text;
    }
    release_engine();
}

TEST(FuncCode, NamesOfCodesInTablesAndMessages)
{
    EXPECT_STREQ(tb_fun_name(FTYP_TEXT), "Text");
    EXPECT_STREQ(tb_fun_name(FTYP_SELECT_MATCH_ANYTHING), "SELECT");
    // A code outside the table still gets a printable name.
    EXPECT_STREQ(tb_fun_name(-1), "pseudo-macro");
    // The match kinds of SELECT have codes of their own and reach the table row of SELECT through
    // fun_table_index.
    EXPECT_EQ(unload_procs[fun_table_index(FTYP_SELECT_MATCH)], unload_procs[FTYP_SELECT]);
}

class UnknownName : public testing::Test {
protected:
    void SetUp() override
    {
        reset_engine();
        out_root = {0, nullptr, nullptr, nullptr};
        cur_fpstack = &out_root;
        // 7 is the length of "out.txt". The stack must point at out_root before the file is opened
        // on it.
        open_output_file("out.txt", 7, "wb+", 0);
    }
    void TearDown() override
    {
        out_close_all(true);
        // The row with a backquoted command may have started the shell.
        close_server_shell();
        if (tpl_ != nullptr)
            tpl_unload(tpl_);
        release_engine();
    }

    // Run the template's only macro once; whatever the expression does
    // afterwards is not looked at here.
    macro_t &run_once(const std::string &macro)
    {
        // Overwrites tpl_, so a caller that runs several macros must unload the previous template
        // first. The returned reference points into the template and ends with it.
        tpl_ = load_template("[+ tembrel5 template +]\n[+ " + macro + " +]", "u.tpl");
        processing_state = PROC_STATE_EMITTING;
        macro_t &mac = tpl_->td_macros[0];
        current_tpl = tpl_;
        cur_macro = &mac;
        try {
            // Rewrites the macro in place before evaluating it, so the new code, kind and text can
            // be read even when the evaluation throws.
            mFunc_Unknown(tpl_, &mac);
        } catch (...) {
        }
        return mac;
    }

    // As a member it is set up before SetUp runs and released after TearDown, so the output file
    // is opened and closed inside the work directory.
    std::shared_ptr<void> dir_ = enter_work_dir();
    templ_t *tpl_ = nullptr;
};

TEST_F(UnknownName, BecomesAnExpressionOfItsTextKind)
{
    struct row {
        const char *macro;
        uintptr_t kind;
        const char *text;
    };
    // The kinds are 0 for no text, 1 for Scheme, 2 for a shell command and 3 for a plain string.
    // Only the first quoted string is taken, so 'it''s' gives "it", and a Scheme comment ahead of
    // the expression is skipped.
    const std::vector<row> rows = {
        {"name", 0, nullptr},
        {"name 'it''s'", 3, "it"},
        {"name \"a\\tb\"", 3, "a\tb"},
        {"name (+ 1 2)", 1, "(+ 1 2)"},
        {"name ;c\n(+ 1 2)", 1, "(+ 1 2)"},
        {"name `echo hi`", 2, "echo hi"},
        {"name plain words", 3, "plain words"},
    };
    for (const row &r : rows) {
        macro_t &mac = run_once(r.macro);
        EXPECT_EQ(mac.md_code, FTYP_EXPR) << r.macro;
        EXPECT_EQ(mac.md_res, r.kind) << r.macro;
        if (r.text == nullptr)
            EXPECT_EQ(mac.md_txt_off, 0u) << r.macro;
        else
            EXPECT_STREQ(tpl_str(tpl_, mac.md_txt_off), r.text) << r.macro;
        tpl_unload(tpl_);
        tpl_ = nullptr;
    }
}

TEST_F(UnknownName, RemapIsTracedAtEverything)
{
    tembrelOptions.ox_state[OPT_IDX_TRACE].ov_value = TRACE_EVERYTHING;
    FILE *saved = trace_fp;
    // The trace stream is a global, so it is pointed at the captured stderr for this one call and
    // put back afterwards.
    trace_fp = stderr;
    testing::internal::CaptureStderr();
    run_once("name 'quoted'");
    std::string trace = testing::internal::GetCapturedStderr();
    trace_fp = saved;
    tembrelOptions.ox_state[OPT_IDX_TRACE].ov_value = TRACE_NOTHING;
    // Code 3 is the same string kind that the test above finds in md_res.
    EXPECT_NE(trace.find("remapped to 'Expr' (16) in u.tpl at line 2\n\tbased on name\n"
                         "\tcode 3 -- quoted\n"),
              std::string::npos)
        << trace;
}

}  // namespace
