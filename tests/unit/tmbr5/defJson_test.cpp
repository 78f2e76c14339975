// JSON texts read into definition trees: the mapping of every kind of
// value, the spelling of member names, the template member, and the
// reports of texts that must not load.
#include <gtest/gtest.h>

#include <string>

#include "carvex.h"
#include "defs/defJson.h"
#include "defs/defLoad.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace {

// Feeds JSON text straight from memory to the loader. The helpers build on one another: tree() and
// failure() both go through load(), one for texts that must load, the other for texts that must
// not.
class DefJson : public ::testing::Test {
protected:
    void SetUp() override
    {
        option_strequate("_-^");
        // A template must be known by the end of a load, or the load is fatal. Presetting one lets
        // the cases leave out "$template"; the test of that member sets this back to null.
        tpl_fname = "preset.tpl";  // as -T leaves it
    }
    void TearDown() override
    {
        reset_def_tree();
        // The name is a global and would otherwise be seen by tests outside this fixture.
        tpl_fname = nullptr;
    }

    static void load(const std::string &text)
    {
        // Every load starts from an empty tree, so a table can be run in one loop without
        // resetting the fixture between rows.
        reset_def_tree();
        base_ctx = cctx = new_scan_ctx("t.json", text.data(), text.size(), 1);
        load_json_defs(base_ctx, text.size());
    }

    static std::string tree(const std::string &text)
    {
        load(text);
        // Each block opened during the load must have been closed again. A depth other than 0
        // would mean that later entries could land in the wrong block, even if this dump looked
        // right.
        EXPECT_EQ(ent_stack_depth, 0);
        return tree_test::dump(root_def_ctx.dcx_defent);
    }

    static std::string failure(const std::string &text)
    {
        // The load runs inside the callback so that the helper can catch its fatal error and
        // return the message text.
        return tpl_test::fatal_message([&text] { load(text); });
    }
};

// Shared by both tables. In error_cases the `tree` member holds a piece of the expected report,
// not a tree.
struct json_case {
    const char *what;
    const char *json;
    const char *tree;
};

// Index and name rules are the subtle part. A null in an array defines nothing but uses up its
// index, so [null, "x", null, null, "y", null] leaves a[1] and a[4]. A character that cannot stand
// in a name becomes one "_", whatever its length in bytes. A name that would read as a number gets
// a "_" in front: "2fa" becomes _2fa, and "-1", whose sign is folded as well, becomes __1. An
// array inside an array becomes a block whose members repeat the outer name.
const json_case mapping_cases[] = {
    {"members in document order", R"({"b": 1, "a": "x", "c": "y"})", "b[0]:1='1' a[0]:1='x' c[0]:1='y'"},
    {"empty object", "{}", ""},
    {"object member is a block", R"({"o": {"x": "1", "y": {"z": "2"}}})", "o[0]:1{x[0]:1='1' y[0]:1{z[0]:1='2'}}"},
    {"empty object member", R"({"o": {}})", "o[0]:1{}"},
    {"array is twins", R"({"a": ["x", "y", "z"]})", "a[0]:1='x' a[1]:1='y' a[2]:1='z'"},
    {"empty array defines nothing", R"({"a": [], "b": "1"})", "b[0]:1='1'"},
    {"array of objects", R"({"r": [{"n": "1"}, {"n": "2"}]})", "r[0]:1{n[0]:1='1'} r[1]:1{n[0]:1='2'}"},
    {"array of arrays keeps the name", R"({"m": [[1, 2], [], [3]]})",
     "m[0]:1{m[0]:1='1' m[1]:1='2'} m[1]:1{} m[2]:1{m[0]:1='3'}"},
    {"repeated key adds twins", R"({"a": "1", "b": "2", "a": ["3", "4"]})",
     "a[0]:1='1' a[1]:1='3' a[2]:1='4' b[0]:1='2'"},
    {"string escapes decoded", R"({"s": "q\" b\\ s\/ \b\f\n\r\t \u00e9 \ud83d\ude00"})",
     "s[0]:1='q\" b\\ s/ \b\f\n\r\t \xc3\xa9 \xf0\x9f\x98\x80'"},
    {"raw UTF-8 kept byte for byte", "{\"s\": \"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\"}", "s[0]:1='\xc3\xa9t\xc3\xa9 \xe2\x82\xac'"},
    {"numbers keep their spelling", R"({"n": [0, -0, 2.50, 1E+3, -1.5e-7, 123456789012345678901234567890]})",
     "n[0]:1='0' n[1]:1='-0' n[2]:1='2.50' n[3]:1='1E+3' n[4]:1='-1.5e-7' n[5]:1='123456789012345678901234567890'"},
    {"numbers without white space around", R"({"n":[1,22,333],"m":{"k":4}})",
     "n[0]:1='1' n[1]:1='22' n[2]:1='333' m[0]:1{k[0]:1='4'}"},
    {"true and false", R"({"t": true, "f": false, "l": [true, false]})",
     "t[0]:1='1' f[0]:1='0' l[0]:1='1' l[1]:1='0'"},
    {"null defines nothing", R"({"a": null, "b": {"c": null}})", "b[0]:1{}"},
    {"null in an array leaves its index unused", R"({"a": [null, "x", null, null, "y", null]})",
     "a[1]:1='x' a[4]:1='y'"},
    {"names that need no change", R"({"Mixed_Case": 1, "a-b": 2, "x:y^z": 3})",
     "mixed_case[0]:1='1' a_b[0]:1='2' x:y_z[0]:1='3'"},
    {"other characters become _", "{\"x.y\": 1, \"Big Name\": 2, \"$ref\": 3, \"\xc3\xa9t\xc3\xa9\": 4}",
     "x_y[0]:1='1' big_name[0]:1='2' _ref[0]:1='3' _t_[0]:1='4'"},
    {"names that would read as numbers", R"({"2fa": 1, "-1": 2, "-x": 3})", "_2fa[0]:1='1' __1[0]:1='2' _x[0]:1='3'"},
    {"escaped key", R"({"a\u002eb": 1, "c\"d": 2})", "a_b[0]:1='1' c_d[0]:1='2'"},
    {"spellings that meet are twins", R"({"a.b": 1, "a_b": 2, "A-B": 3})", "a_b[0]:1='1' a_b[1]:1='2' a_b[2]:1='3'"},
    {"lines of keys and elements", "{\n  \"a\": 1,\n  \"l\": [\n    \"x\",\n    {\"k\": 2}\n  ]\n}",
     "a[0]:2='1' l[0]:4='x' l[1]:5{k[0]:5='2'}"},
    {"template member is no definition", R"({"$template": "x.tpl", "a": 1, "o": {"$template": 2}})",
     "a[0]:1='1' o[0]:1{_template[0]:1='2'}"},
    {"byte-order mark skipped", "\xEF\xBB\xBF{\"a\": 1}", "a[0]:1='1'"},
    {"CRLF line ends", "{\r\n\"a\": 1,\r\n\"b\": 2\r\n}\r\n", "a[0]:2='1' b[0]:3='2'"},
};

TEST_F(DefJson, ValuesMapOntoTheTree)
{
    // The comparison is exact, so entries that should not exist, such as one for a null or an
    // empty array, fail a row too.
    for (const json_case &c : mapping_cases)
        EXPECT_EQ(tree(c.json), c.tree) << c.what;
}

TEST_F(DefJson, TemplateMemberNamesTheTemplate)
{
    // Clears the preset, so that the name found afterwards can only have come from the text. Of
    // two "$template" members the first one counts.
    tpl_fname = nullptr;
    load(R"({"$template": "first.tpl", "$template": "second.tpl"})");
    EXPECT_STREQ(tpl_fname, "first.tpl");

    // Cleared again, since the load above has set it. With neither a preset nor a member the load
    // must fail, even though the JSON itself is well formed.
    tpl_fname = nullptr;
    EXPECT_NE(failure(R"({"a": 1})").find("tembrel Error:  no template for t.json: name one with -T or a "
                                          "top-level \"$template\" member\n"),
              std::string::npos);
}

// Columns count from 1. A bad escape or number is reported where its value starts: in {"a":
// "x\qy"} that is the quote in column 7, not the backslash. An unescaped control character is
// reported at its own place, column 9 for the tab after "x. For a text of nothing but white space
// the position is just past its end.
const json_case error_cases[] = {
    {"top level an array", "\n  [1, 2]", "the top level is not an object in t.json on line 2, column 3\n"},
    {"top level a string", R"("text")", "the top level is not an object in t.json on line 1, column 1\n"},
    {"nothing but white space", " \n ", " in t.json on line 2, column 2\n"},
    {"missing comma", "{\"a\": 1\n \"b\": 2}", " in t.json on line 2, column 2\n"},
    {"trailing comma", R"({"a": 1,})", " in t.json on line 1, column 9\n"},
    {"missing value", R"({"a": })", " in t.json on line 1, column 7\n"},
    {"text after the object", "{\"a\": 1}\n{}", "text after the top-level object in t.json on line 2, column 1\n"},
    {"unclosed string", "{\"a\": 1,\n \"b\": \"open}\n", " in t.json on line 2, column 7\n"},
    {"invalid UTF-8", "{\"a\": \"ok\",\n\"b\": \"x\xc3(\"}", " in t.json on line 2, column 8\n"},
    {"control character in a string", "{\"a\": \"x\ty\"}",
     "some characters must be escaped, we found unescaped characters in t.json on line 1, column 9\n"},
    {"invalid escape", R"({"a": "x\qy"})", "an invalid escape in a string in t.json on line 1, column 7\n"},
    {"lone surrogate", R"({"a": "\ud800"})", "an invalid escape in a string in t.json on line 1, column 7\n"},
    {"NUL from an escape", R"({"a": "x\u0000y"})", "a NUL character (\\u0000) in a string in t.json on line 1, column 7\n"},
    {"empty member name", "{\"a\": 1,\n  \"\": 2}", "an empty member name in t.json on line 2, column 3\n"},
    {"leading zero", R"({"a": 01})", "an invalid number in t.json on line 1, column 7\n"},
    {"number without digits after the point", R"({"a": [1.]})", "an invalid number in t.json on line 1, column 8\n"},
    {"number with a letter", R"({"a": 12x})", "in t.json on line 1, column 7\n"},
    {"misspelt literal", R"({"a": nul})", "in t.json on line 1, column 7\n"},
    {"template member not a string", R"({"$template": ["x"]})",
     "the \"$template\" member is not a string in t.json on line 1, column 2\n"},
};

TEST_F(DefJson, MalformedTextsAreReportedWithLineAndColumn)
{
    for (const json_case &c : error_cases) {
        std::string report = failure(c.json);
        // rfind() with position 0 can match at the very start alone, so this checks that the
        // report begins with the prefix. The next check accepts the expected piece anywhere after
        // it.
        EXPECT_EQ(report.rfind("tembrel Error:  ", 0), 0u) << c.what << "\n--- got:\n" << report;
        EXPECT_NE(report.find(c.tree), std::string::npos) << c.what << "\n--- got:\n" << report;
    }
}

TEST_F(DefJson, NestingIsLimited)
{
    // The object itself is the first level, so levels - 1 brackets complete the depth asked for.
    auto nested = [](int levels) {
        return "{\"a\": " + std::string(levels - 1, '[') + "1" + std::string(levels - 1, ']') + "}";
    };
    // The deepest nesting allowed must load; a fatal error here would escape as an exception and
    // fail the test.
    load(nested(MAX_BLOCK_NESTING));
    std::string report = failure(nested(MAX_BLOCK_NESTING + 1));
    // With a limit of 1000 the text has 1000 brackets after the six characters {"a": and the
    // space. The last of them opens level 1001 and stands in column 6 + 1000 = 1006, which is
    // where the report must point.
    EXPECT_NE(report.find("objects and arrays nested more than 1000 deep in t.json on line 1, column 1006\n"),
              std::string::npos)
        << report;
}

// Needs no fixture, as it looks at file names and loads nothing. The suffix is matched without
// regard to case, and a name that is merely "json", with no dot, does not count.
TEST(DefJsonInput, JsonByNameOrOption)
{
    EXPECT_TRUE(json_input_wanted("data.json"));
    EXPECT_TRUE(json_input_wanted("dir/DATA.JSON"));
    EXPECT_FALSE(json_input_wanted("data.def"));
    EXPECT_FALSE(json_input_wanted("json"));
    EXPECT_FALSE(json_input_wanted("stdin"));
}

}  // namespace
