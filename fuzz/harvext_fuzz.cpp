// libFuzzer harness for the comment scanner and the attribute emitter. The
// fuzz input is a source file; the oracle is tembrel's own definitions
// parser: every definitions text harvext writes for it must be accepted.
//
// Not part of the regular build: fuzz/run.sh builds it, and a tembrel to
// read the definitions, and runs it. To run it by hand, name the tembrel
// program in HX_FUZZ_TEMBREL.
//
// With HX_FUZZ_STRIP_DIRECTIVES set, the directive lines ("#line", the
// condition and "#endif") are removed before tembrel reads the text, for a
// tembrel built without directives. No value line starts with "#", so this
// removes nothing else.
//
// Inputs whose rejection by tembrel is the author's doing, not harvext's, are
// skipped: brace values (copied as definitions), indexed types (an index
// given twice), the reserved words of the definitions header, definitions
// without attributes (written as an "#error" on purpose), and attribute
// names longer than harvext accepts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hxinit.h"
#include "hxout.h"
#include "hxrun.h"
#include "hxscan.h"
#include "hxsettings.h"
#include "tb-char-map.h"

extern char **environ;

namespace {

std::string tembrel_program;
std::string template_path;
bool strip_directives;

std::string without_directive_lines(const std::string &text)
{
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[start] != '#')
            kept.append(text, start, end - start);
        start = end;
    }
    return kept;
}

void set_up()
{
    const char *program = getenv("HX_FUZZ_TEMBREL");
    if (program == nullptr) {
        fprintf(stderr, "HX_FUZZ_TEMBREL must name the tembrel program\n");
        exit(2);
    }
    tembrel_program = program;
    strip_directives = getenv("HX_FUZZ_STRIP_DIRECTIVES") != nullptr;
    char dir[] = "/tmp/hxfuzzXXXXXX";
    template_path = std::string(mkdtemp(dir)) + "/empty.tpl";
    FILE *fp = fopen(template_path.c_str(), "w");
    fputs("[= tembrel5 template =]\n", fp);
    fclose(fp);
    set_define_re(nullptr);
    hx_settings.bs_listattrs = {"opts"};
    hx_settings.bs_subblocks = {{"exmp", {"a", "b", "c"}}};
}

bool contains_word(const std::string &text, const char *word)
{
    return strcasestr(text.c_str(), word) != nullptr;
}

bool has_long_name(const std::string &text)
{
    size_t run = 0;
    for (char ch : text) {
        run = tb_char_in_class(ch, TB_CLS_IDENT_HYPHEN) ? run + 1 : 0;
        if (run > 255)
            return true;
    }
    return false;
}

bool has_indexed_type(const std::string &text)
{
    for (size_t at = text.find("/*="); at != std::string::npos; at = text.find("/*=", at + 1)) {
        size_t i = at + 3;
        while (i < text.size() && tb_char_in_class(text[i], TB_CLS_IDENT))
            ++i;
        if (i < text.size() && text[i] == '[')
            return true;
    }
    return false;
}

bool author_error(const std::string &source)
{
    return source.find('{') != std::string::npos || contains_word(source, "tembrel") ||
           contains_word(source, "definitions") || has_long_name(source) ||
           has_indexed_type(source);
}

// tembrel's exit status after reading text as its definitions.
int parse_with_tembrel(const std::string &text, std::string &errors)
{
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string tpl_arg = "--override-tpl=" + template_path;
    char *argv[] = {tembrel_program.data(), tpl_arg.data(), const_cast<char *>("-"), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        abort();
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(err[1]);
    if (write(in[1], text.data(), text.size()) != ssize_t(text.size()))
        abort();
    close(in[1]);
    char buf[4096];
    ssize_t got;
    while ((got = read(err[0], buf, sizeof buf)) > 0)
        errors.append(buf, size_t(got));
    close(err[0]);
    int status;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (set_up(), true);
    (void)ready;
    std::string source(reinterpret_cast<const char *>(data), size);
    source.resize(strlen(source.c_str()));
    source += "\n=*/\n";
    if (author_error(source))
        return 0;

    found_blocks.clear();
    scan_definitions(source, "fuzz.c");
    if (found_blocks.empty())
        return 0;
    output_plan_t plan;
    plan.op_template = "t";
    std::string text;
    doPreamble(plan, text);
    printEntries(found_blocks, text);
    if (text.find("\n#error") != std::string::npos)
        return 0;

    if (strip_directives)
        text = without_directive_lines(text);
    std::string errors;
    int status = parse_with_tembrel(text, errors);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 0;
    fprintf(stderr, "tembrel rejected (status 0x%x):\n%s\n--- source:\n%s\n--- definitions:\n%s\n",
            status, errors.c_str(), source.c_str(), text.c_str());
    abort();
}
