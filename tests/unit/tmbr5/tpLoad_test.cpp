// Template search along the search path, loading and unloading. Also holds
// the file and engine helpers of test_support.h.
#include "template/tpLoad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/funcDef.h"
#include "engine/tpProcess.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace tpl_test {

// A private working directory for one test; the previous one comes back.
class work_dir {
public:
    // mkdtemp replaces the Xs in place, so the name must be a writable array. The old directory is
    // recorded before the switch, which affects the whole process; nested objects therefore have
    // to be released in reverse order, as scoping does.
    work_dir()
    {
        char tpl[] = "/tmp/tb-engine-test.XXXXXX";
        path_ = mkdtemp(tpl);
        old_ = fs::current_path();
        fs::current_path(path_);
    }
    // Leaves the directory before deleting it. Tests take permissions away from files, so owner
    // rights are added back first, starting with the top directory because the iterator must be
    // able to open it. The calls given ec report failure there instead of throwing from a
    // destructor.
    ~work_dir()
    {
        fs::current_path(old_);
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto &e : fs::recursive_directory_iterator(path_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    // A copy would restore and delete the same directory a second time.
    work_dir(const work_dir &) = delete;
    work_dir &operator=(const work_dir &) = delete;
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
    fs::path old_;
};

// The shared pointer remembers how to destroy a work_dir although its type is void, so other test
// files can hold one without seeing the class.
std::shared_ptr<void> enter_work_dir() { return std::make_shared<work_dir>(); }

void write_file(const std::string &path, const std::string &text)
{
    fs::path p(path);
    // A bare file name has no parent, and there is then nothing to create.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, since the iterator over an unopened stream is at its
// end at once.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

time_t mtime_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// The LL constant makes the product at least 64 bits wide: {5000, 250} becomes 5000000000250.
long long ns_of(const struct timespec &ts) { return ts.tv_sec * 1000000000LL + ts.tv_nsec; }

long long mtime_ns_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? ns_of(st.st_mtim) : 0;
}

// Tests share one process, so anything a test leaves in these globals would reach the next one.
// Fixtures call this before each test, and again through release_engine afterwards.
void reset_engine()
{
    while (output_specs != nullptr)
        output_specs = next_out_spec(output_specs);
    // Replaces every entry, so options set by an earlier test fall back to their value-initialised
    // state.
    tembrelOptions.ox_state.assign(TEMBREL_OPT_COUNT, cx_opt_state_t{});
    processing_state = PROC_STATE_INIT;
    current_tpl = nullptr;
    cur_macro = nullptr;
    // What the last test left loaded goes.
    release_failed_includes();
    // The list of named templates is linked through td_scan. The head moves on before the unload,
    // because the link must be read while the record still exists.
    while (named_tpls != nullptr) {
        templ_t *named = named_tpls;
        named_tpls = reinterpret_cast<templ_t *>(named->td_scan);
        tpl_unload(named);
    }
    outfile_time = {0, 0};
    option_strequate("_-^");
    scribble_init();
}

void release_engine()
{
    reset_engine();
    // Leaves the vector empty; set_option brings it back to full size when it is called in that
    // condition.
    tembrelOptions.ox_state.clear();
}

void set_option(tembrel_opt_t idx, long value)
{
    // Resizing comes before the reference below is taken, since growing the vector would
    // invalidate it.
    if (tembrelOptions.ox_state.size() != TEMBREL_OPT_COUNT)
        tembrelOptions.ox_state.resize(TEMBREL_OPT_COUNT);
    cx_opt_state_t &state = cx_state(&tembrelOptions, idx);
    state.ov_count = 1;
    state.ov_value = value;
}

// Overwrites the named file in the current directory, so a work_dir should be in force. The
// processing state stays at loading afterwards, and the caller unloads the result.
templ_t *load_template(const std::string &text, const std::string &name)
{
    write_file(name, text);
    processing_state = PROC_STATE_LOAD_TPL;
    return tpl_load(name.c_str(), nullptr);
}

// Capturing must be ended on both paths, because googletest allows one stderr capture at a time;
// `run` must not start its own for the same reason. When nothing is thrown the captured text is
// discarded.
std::string fatal_message(const std::function<void()> &run)
{
    testing::internal::CaptureStderr();
    try {
        run();
    } catch (const tb_fatal_error &) {
        return testing::internal::GetCapturedStderr();
    }
    testing::internal::GetCapturedStderr();
    return "(no error)";
}

// The text comes from the exception itself, so stderr is not captured as it is for fatal errors.
std::string scheme_error_message(const std::function<void()> &run)
{
    try {
        run();
    } catch (const tb_scheme_error &e) {
        return e.message;
    }
    return "(no error)";
}

}  // namespace tpl_test

namespace {

using namespace tpl_test;

// dir_ is built before SetUp and destroyed after TearDown, so the engine is reset while the test's
// directory is still there.
class TplSearch : public testing::Test {
protected:
    void SetUp() override { reset_engine(); }
    void TearDown() override { release_engine(); }

    // The path found for `name`, or "-" when none.
    std::string found(const char *name, const char *referrer = nullptr,
                      const char *const *sfx = default_sfx)
    {
        char buf[TB_PATH_MAX];
        // find_file returns 0 on success and leaves the path in buf, which is read only in that
        // case.
        return find_file(name, buf, sfx, referrer) == 0 ? std::string(buf) : "-";
    }

    // Tried in this order, with the null pointer ending the list.
    static constexpr const char *default_sfx[] = {"tpl", "tbl", nullptr};
    work_dir dir_;
};

TEST_F(TplSearch, CandidatesInOrder)
{
    // Each row: files present, name asked for, expected result.
    struct row {
        std::vector<std::string> files;
        const char *name;
        const char *expect;
    };
    // The name as given comes first, then .tpl, then .tbl, so a file "a" beats "a.tpl".
    const std::vector<row> rows = {
        {{"a.tpl", "a.tbl"}, "a", "a.tpl"},
        {{"a.tbl"}, "a", "a.tbl"},
        {{"a", "a.tpl"}, "a", "a"},
        {{"a.x.tpl"}, "a.x", "-"},  // a name with a suffix gets none added
        {{"sub/b.tpl"}, "sub/b", "sub/b.tpl"},
        {{}, "nothing", "-"},
    };
    for (const row &r : rows) {
        // A directory per row keeps files of earlier rows from being found; each one returns to
        // dir_ when it goes.
        work_dir inner;
        for (const std::string &f : r.files)
            write_file(f, "x");
        EXPECT_EQ(found(r.name), r.expect) << r.name;
    }
}

TEST_F(TplSearch, LastGivenDirectoryFirstThenReferrer)
{
    write_file("d1/t.tpl", "1");
    write_file("d2/t.tpl", "2");
    write_file("ref/t.tpl", "3");
    write_file("ref/only.tpl", "4");
    opt_templ_dirs() = {"d1", "d2"};
    // Both directories hold t.tpl, and the later entry wins.
    EXPECT_EQ(found("t"), "d2/t.tpl");
    EXPECT_EQ(found("only", "ref/main.tpl"), "ref/only.tpl");
    // A referring file without a directory adds nothing.
    EXPECT_EQ(found("only", "main.tpl"), "-");
}

TEST_F(TplSearch, AbsoluteNameIsTriedOnlyAsGiven)
{
    write_file("d1/abs.tpl", "x");
    opt_templ_dirs() = {"d1"};
    std::string abs = (dir_.path() / "abs").string();
    // d1/abs.tpl exists but must not be found, as an absolute name skips the search path. Suffixes
    // still apply to it, which the second lookup shows.
    EXPECT_EQ(found(abs.c_str()), "-");
    write_file("abs.tpl", "x");
    EXPECT_EQ(found(abs.c_str()), abs + ".tpl");
}

TEST_F(TplSearch, DirectoryEntriesExpandOnce)
{
    write_file("envdir/t.tpl", "x");
    setenv("TB_ENGINE_TEST_DIR", (dir_.path() / "envdir").c_str(), 1);
    opt_templ_dirs() = {"$TB_ENGINE_TEST_DIR", "$TB_ENGINE_TEST_UNSET_VAR"};
    // Expansion happens during the search, not at the assignment, so removing the variable here is
    // early enough to make it unset.
    unsetenv("TB_ENGINE_TEST_UNSET_VAR");
    EXPECT_EQ(found("t"), (dir_.path() / "envdir/t.tpl").string());
    // The search replaces entries in the list itself, so later lookups see the expanded text. An
    // unset variable turns into the current directory.
    EXPECT_STREQ(opt_templ_dirs()[0], (dir_.path() / "envdir").c_str());
    EXPECT_STREQ(opt_templ_dirs()[1], ".");
    // The expanded entry is the run's own copy.
    std::free(const_cast<char *>(opt_templ_dirs()[0]));
    // Drops the pointer just freed, so that no later search can read it.
    opt_templ_dirs().clear();
}

TEST_F(TplSearch, DollarAloneIsFatal)
{
    opt_templ_dirs() = {"$"};
    std::string msg = fatal_message([&] { found("t"); });
    EXPECT_NE(msg.find("Cannot expand directory name:  '$'"), std::string::npos) << msg;
}

TEST_F(TplSearch, OverlongNamesFail)
{
    std::string longname(1016, 'n');
    EXPECT_EQ(found(longname.c_str()), "-");
}

TEST_F(TplSearch, LoadFailures)
{
    mkdir("adir.tpl", 0755);
    write_file("plain.tpl", "no header here\n");
    write_file("locked.tpl", "[+ tembrel5 template +]\n");
    chmod("locked.tpl", 0);
    struct row {
        const char *name;
        const char *expect;
    };
    const std::vector<row> rows = {
        {"missing", "fserr 2: cannot map data file missing:"},
        {"adir", "fserr 2: cannot map data file adir:  No such file or directory\n"
                 "\tpassed over adir.tpl: not a regular file"},
        // The only candidate, passed over for its header, is read after all
        // so that the header's own error says what is wrong.
        {"plain", "bad template marker in plain.tpl on line 1:\n\tneed start marker"},
    };
    for (const row &r : rows) {
        std::string msg = fatal_message([&] { tpl_load(r.name, nullptr); });
        EXPECT_NE(msg.find(r.expect), std::string::npos) << msg;
    }
    // Root can read a file of mode 0, so the expected failure would not occur for it.
    if (geteuid() != 0) {
        std::string msg = fatal_message([&] { tpl_load("locked", nullptr); });
        EXPECT_NE(msg.find("cannot map data file locked"), std::string::npos) << msg;
    }
}

TEST_F(TplSearch, TemplatesPassOverWhatCannotBeOne)
{
    // Each row: files present (a name ending in "/" is a directory, "*" at
    // the start of the text marks an executable), name asked for, found.
    struct row {
        std::vector<std::pair<std::string, std::string>> files;
        const char *name;
        const char *expect;
    };
    const std::string tpl = "[+ tembrel5 template c +]\n";
    // The "m" row shows that another start marker, a mode comment and capitals are accepted, while
    // "b" is passed over because its two header words run together. The ELF literal is split since
    // the E would otherwise be read as part of the hex escape.
    const std::vector<row> rows = {
        // The build's own program, named like the template.
        {{{"colors", "*\x7f" "ELF"}, {"colors.tpl", tpl}}, "colors", "colors.tpl"},
        {{{"colors/", ""}, {"colors.tbl", tpl}}, "colors", "colors.tbl"},
        {{{"a.tpl", "text\n"}, {"d/a.tpl", tpl}}, "a", "d/a.tpl"},
        {{{"m", "  {{ -*- mode: c -*- TEMBREL5 template\n"}}, "m", "m"},
        {{{"b", "[+ tembrel5template\n"}, {"b.tpl", "\n\t<% tembrel5 template\n"}}, "b", "b.tpl"},
        {{{"x.tpl", "#!/bin/sh\n"}}, "x", "-"},
    };
    for (const row &r : rows) {
        work_dir inner;
        // Makes d part of the path, so that the row with d/a.tpl can fall through to it when
        // ./a.tpl has no header.
        opt_templ_dirs() = {"d"};
        for (const auto &[name, text] : r.files) {
            if (name.back() == '/') {
                mkdir(name.c_str(), 0755);
                continue;
            }
            // The asterisk is only a flag and is cut off: "colors" is written as \x7fELF and then
            // made executable.
            write_file(name, text[0] == '*' ? text.substr(1) : text);
            if (text[0] == '*')
                chmod(name.c_str(), 0755);
        }
        char buf[TB_PATH_MAX];
        std::string got = find_template_file(r.name, buf, nullptr) == 0 ? std::string(buf) : "-";
        EXPECT_EQ(got, r.expect) << r.name;
    }
    // Other searches take any readable regular file.
    work_dir inner;
    write_file("data", "no header");
    EXPECT_EQ(found("data"), "data");
}

TEST_F(TplSearch, LoadRaisesOutfileTimeAndNeverWritesTheFile)
{
    write_file("t.tpl", "[+ tembrel5 template +]\nbody [+# c +] more\n");
    // utimensat takes the access time first and the modification time second, so only {5000, 250}
    // should show up in outfile_time. The nanoseconds prove that the fraction is kept.
    struct timespec times[2] = {{1000, 0}, {5000, 250}};
    utimensat(AT_FDCWD, "t.tpl", times, 0);
    chmod("t.tpl", 0444);
    // Older than the template, so that loading has something to raise.
    outfile_time = {100, 0};
    templ_t *tpl = tpl_load("t", nullptr);
    EXPECT_EQ(ns_of(outfile_time), 5000000000250LL);
    EXPECT_EQ(current_tpl, tpl);
    EXPECT_STREQ(tpl->td_file, "t.tpl");
    EXPECT_STREQ(tpl->td_name, "*template file*");
    // Texts are ended in place in the loaded source, so the file is compared in full to show that
    // none of those writes reach it.
    EXPECT_EQ(read_file("t.tpl"), "[+ tembrel5 template +]\nbody [+# c +] more\n");
    tpl_unload(tpl);
    EXPECT_EQ(current_tpl, nullptr);
}

TEST_F(TplSearch, TextsEndingInTheEndMarkerAllGetSlots)
{
    // Every start marker here follows text that ends in the end marker, so
    // counting one slot for such a marker would fall short.
    std::string body;
    for (int i = 0; i < 50; ++i)
        body += "+][+ a +]";
    templ_t *tpl = load_template("[+ tembrel5 template +]\n" + body);
    // Each of the 50 rounds yields a text "+]" and a macro "a", hence 100 slots with texts at even
    // indexes and macros at odd ones.
    ASSERT_EQ(tpl->td_mac_ct, 100);
    for (int i = 0; i < 100; i += 2) {
        EXPECT_EQ(tpl->td_macros[i].md_code, FTYP_TEXT);
        EXPECT_STREQ(tpl_str(tpl, tpl->td_macros[i].md_txt_off), "+]");
        EXPECT_EQ(tpl->td_macros[i + 1].md_code, FTYP_UNKNOWN);
        EXPECT_STREQ(tpl_str(tpl, tpl->td_macros[i + 1].md_name_off), "a");
    }
    tpl_unload(tpl);
}

TEST_F(TplSearch, TextsKeptInPlaceAndStoredKeepEveryByte)
{
    // Plain texts stay in the source, ended on the marker after them; names
    // and arguments are stored ahead of it. Every text and argument differs,
    // so that one landing in another's place shows.
    struct shape {
        const char *what;
        const char *start;
        const char *end;
        size_t text_len;  // 0: the macros follow each other
        int count;
    };
    const std::vector<shape> shapes = {
        {"long texts in a large file", "[+", "+]", 300, 400},
        {"adjacent macros, one-character markers", "{", "}", 0, 3000},
        {"short texts", "<<", ">>", 3, 2000},
    };
    for (const shape &sh : shapes) {
        std::string body = std::string(sh.start) + " tembrel5 template " + sh.end + "\n";
        for (int i = 0; i < sh.count; ++i) {
            // The letter repeats every 26 rounds and the number does not, so each text is unique:
            // with length 3, round 27 gives "bbb27".
            if (sh.text_len > 0)
                body += std::string(sh.text_len, static_cast<char>('a' + i % 26)) + std::to_string(i);
            body += std::string(sh.start) + " n" + std::to_string(i) + " v" + std::to_string(i) + " " + sh.end;
        }
        templ_t *tpl = load_template(body);
        // Slots per round: a text and a macro, or the macro alone. Round i starts at slot i * per,
        // so 400 rounds with texts fill 800 slots.
        int per = sh.text_len > 0 ? 2 : 1;
        ASSERT_EQ(tpl->td_mac_ct, sh.count * per) << sh.what;
        for (int i = 0; i < sh.count; ++i) {
            const macro_t *mac = tpl->td_macros + i * per;
            if (sh.text_len > 0) {
                std::string text = std::string(sh.text_len, static_cast<char>('a' + i % 26)) + std::to_string(i);
                ASSERT_EQ(mac->md_code, FTYP_TEXT) << sh.what << " " << i;
                ASSERT_EQ(tpl_str(tpl, mac->md_txt_off), text) << sh.what << " " << i;
                // Moves from the text's slot to that of the macro behind it, which the checks
                // below expect.
                ++mac;
            }
            ASSERT_EQ(mac->md_code, FTYP_UNKNOWN) << sh.what << " " << i;
            ASSERT_EQ(tpl_str(tpl, mac->md_name_off), "n" + std::to_string(i)) << sh.what;
            ASSERT_EQ(tpl_str(tpl, mac->md_txt_off), "v" + std::to_string(i)) << sh.what;
        }
        tpl_unload(tpl);
    }
}

TEST_F(TplSearch, DefinedMacrosOwnTheirTexts)
{
    // A DEFINE body is parsed from the defining template's source, but its
    // texts must live in its own record: the definer may be unloaded first.
    templ_t *tpl = load_template("[+ tembrel5 template +]\n[+ DEFINE m +]body text[+ ENDDEF +]after");
    templ_t *named = named_tpls;
    ASSERT_NE(named, nullptr);
    ASSERT_EQ(named->td_mac_ct, 1);
    const char *text = tpl_str(named, named->td_macros[0].md_txt_off);
    // The text has to lie within the td_size bytes of the record itself, not in the source of the
    // defining template.
    EXPECT_GT(text, reinterpret_cast<const char *>(named));
    EXPECT_LT(text, reinterpret_cast<const char *>(named) + named->td_size);
    // The definer goes first on purpose; a text still pointing into it would no longer be valid in
    // the next check.
    tpl_unload(tpl);
    EXPECT_STREQ(text, "body text");
    // Takes the record off the list before it is unloaded, otherwise reset_engine in TearDown
    // would unload it again.
    named_tpls = nullptr;
    tpl_unload(named);
}

TEST_F(TplSearch, FailedLoadLeavesTheTemplateBeforeCurrent)
{
    templ_t *first = load_template("[+ tembrel5 template +]\nok\n", "first.tpl");
    std::string msg = fatal_message([] { load_template("[+ tembrel5 template +]\nbad [+ x\n", "bad.tpl"); });
    EXPECT_NE(msg.find("macro has no end"), std::string::npos) << msg;
    // The failed load must put current_tpl back to the template that was current before it, not
    // leave it null or on the broken one.
    EXPECT_EQ(current_tpl, first);
    EXPECT_STREQ(current_tpl->td_file, "first.tpl");
    tpl_unload(first);
}

TEST_F(TplSearch, NamedTemplatesByEquivalentName)
{
    templ_t *a = load_template("[+ tembrel5 template +]\n", "a.tpl");
    templ_t *b = load_template("[+ tembrel5 template +]\n", "b.tpl");
    a->td_name = const_cast<char *>("my-mac");
    b->td_name = const_cast<char *>("my_mac");
    a->td_scan = nullptr;
    // Builds the list by hand, b in front of a, using td_scan as the link.
    b->td_scan = reinterpret_cast<char *>(a);
    named_tpls = b;
    // Both names match, as case is ignored and hyphen equals underscore after reset_engine's
    // option_strequate call; the one nearer the head is returned.
    EXPECT_EQ(find_tpl("MY_MAC"), b);
    EXPECT_EQ(find_tpl("other"), nullptr);
    // Empties the list first, so that TearDown does not unload a and b a second time.
    named_tpls = nullptr;
    tpl_unload(a);
    tpl_unload(b);
}

}  // namespace
