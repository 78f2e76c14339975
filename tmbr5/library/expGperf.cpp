// make-gperf and gperf.
#include "library/expGperf.h"

#include <cstdlib>
#include <memory>

#include "engine/funcEval.h"
#include "guile/expGuile.h"
#include "library/expString.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "snv.h"
#include "tb-char-map.h"

// Found when the program is built; tests may point it elsewhere.
const char *make_prog = TEMBREL_MAKE_PROG;

namespace {

// Arguments: 1 the make program, 2 the name, 3 the gperf input as one
// shell word. The name is a C identifier, so it needs no quoting; the
// work directory's path may hold anything and is always quoted.
const char build_script_fmt[] = R"sh(gperf --version > /dev/null 2>&1 || die 'no gperf program'
test -z "${gpdir}" && {
  gpdir=`mktemp -d ./.gperf.XXXXXX` 2>/dev/null
  test -z "${gpdir}" && gpdir=.gperf.$$
  test -d "${gpdir}" || mkdir "${gpdir}" || die "cannot mkdir ${gpdir}"
}
cd "${gpdir}" || die cannot cd into "${gpdir}"
gpdir=`pwd`
gperf_%2$s="${gpdir}/%2$s"
printf '%%s' %3$s > %2$s.gperf
exec 2> %2$s.log
gperf --language=ANSI-C -H %2$s_hash -N %2$s_find -C -E -I -t %2$s.gperf > %2$s-temp.c || \
  die "gperf failed on %2$s.gperf: `cat %2$s.log`"
grep -E -v '^[^#].*_inline' %2$s-temp.c > %2$s.c
export CFLAGS=-g
%1$s %2$s 1>&2 && test -x %2$s || \
  die "could not '%1$s %2$s' gperf program: `cat %2$s.log`"
exec 2>&8)sh";

// Arguments: 1 the name, 2 the key as one shell word. The build script leaves the program's
// absolute path in gperf_NAME, a variable of the shell itself, so a lookup works only in a shell
// where that script has run; the first test stops a lookup that comes too early.
const char lookup_script_fmt[] = R"sh(test -n "${gperf_%1$s}" || die 'no environment variable named gperf_%1$s'
test -x "${gperf_%1$s}" || die "no gperf program named ${gperf_%1$s}"
"${gperf_%1$s}" %2$s)sh";

// The gperf input: declarations, one "key, index" line per key, and a
// main program that prints the index of its argument as 0xNN.
std::string gperf_input(const std::string &name, std::string_view key_lines)
{
    // The struct is the record type that gperf's -t option reads from the declarations. The main
    // program below calls strlen with only stdio.h included here; gperf's -I option adds string.h.
    std::string in = "%{\n#include <stdio.h>\n%}\nstruct " + name +
                     "_index { char const * name; int const idx; };\n%%\n";
    int idx = 0;
    while (!key_lines.empty()) {
        size_t nl = key_lines.find('\n');
        std::string_view key = key_lines.substr(0, nl);
        // Counting starts at 1: "red\nblue" becomes "red, 1" and "blue, 2".
        in.append(key).append(", ").append(std::to_string(++idx)).append("\n");
        // The last key may have no newline after it. npos + 1 would wrap to 0 and the loop would
        // never end, so the whole rest is dropped instead.
        key_lines.remove_prefix(nl == std::string_view::npos ? key_lines.size() : nl + 1);
    }
    in += "%%\n"
          "int main( int argc, char ** argv )\n"
          "{\n"
          "    char const * pz;\n"
          "    struct " + name + "_index const * pI;\n"
          "    if (argc < 2)\n"
          "        return 1;\n"
          "    pz = argv[1];\n"
          "    pI = " + name + "_find( pz, strlen( pz ));\n"
          "    if (pI == NULL)\n"
          "        return 1;\n"
          "    printf( \"0x%02X\\n\", pI->idx );\n"
          "    return 0;\n"
          "}\n";
    return in;
}

std::string format_script(const char *fmt, const snv_arg_t *args, size_t count)
{
    std::string script;
    if (!snv_strprintfv(script, fmt, args, count))
        tb_abend_at("cannot format the gperf script");
    return script;
}

std::string checked_name(SCM name, const char *role)
{
    std::string nm = tb_scm_text(name, role);
    // The name goes unquoted into both scripts, as file name and variable suffix, so it has to
    // pass here before either is built.
    if (!gperf_name_ok(nm))
        tb_abend_at(aprf_str("gperf program name is not a C identifier: '%s'", nm.c_str()));
    return nm;
}

struct free_deleter {
    void operator()(char *p) const { std::free(p); }
};

void register_cleanup()
{
    // One registration serves the whole run: later builds find ${gpdir} set and put their programs
    // into the same directory.
    static bool do_cleanup = true;
    if (!do_cleanup)
        return;
    do_cleanup = false;
    const tb_source_position_t here = tb_current_position();
    // After C and Scheme unescaping the command is rm -rf "${gpdir}", so the shell fills in the
    // path when the cleanup runs.
    tb_scm_c_eval_string_from_file_line("(add-cleanup \"rm -rf \\\"${gpdir}\\\"\")", here.file, here.line);
}

}  // namespace

bool gperf_name_ok(std::string_view name)
{
    // The empty test comes first because name[0] needs a character. "_2x" passes, "2x" and "a-b"
    // do not.
    if (name.empty() || tb_char_in_class(name[0], TB_CLS_DECIMAL_DIGIT))
        return false;
    for (char c : name)
        if (c != '_' && !tb_char_in_class(c, TB_CLS_LETTER_DIGIT))
            return false;
    return true;
}

std::string gperf_build_script(const std::string &name, std::string_view key_lines)
{
    const std::string input = raw_shell_str(gperf_input(name, key_lines));
    // The argument array holds pointers into `name` and `input`, so both must outlive the
    // formatting.
    const snv_arg_t args[] = {snv_string(make_prog), snv_string(name.c_str()), snv_string(input.c_str())};
    return format_script(build_script_fmt, args, 3);
}

std::string gperf_lookup_script(const std::string &name, std::string_view key)
{
    // Unlike the name, a key may hold blanks or quotes, so it is quoted.
    const std::string word = raw_shell_str(key);
    const snv_arg_t args[] = {snv_string(name.c_str()), snv_string(word.c_str())};
    return format_script(lookup_script_fmt, args, 2);
}

SCM tb_scm_make_gperf(SCM name, SCM hlist)
{
    const std::string nm = checked_name(name, "gp nm");
    SCM joined = tb_scm_join(scm_from_latin1_string("\n"), hlist);
    {
        const std::string script = gperf_build_script(nm, tb_scm_text(joined, "hash list"));
        // The script is run for what it leaves in the shell and on disk; its output is only freed.
        std::unique_ptr<char, free_deleter> discarded(shell_cmd(script.c_str()));
    }
    register_cleanup();
    return SCM_BOOL_T;
}

SCM tb_scm_gperf(SCM name, SCM str)
{
    const std::string key = tb_scm_text(str, "key-to-hash");
    const std::string nm = checked_name(name, "gperf name");
    std::unique_ptr<char, free_deleter> out(shell_cmd(gperf_lookup_script(nm, key).c_str()));
    // For an unknown key the program prints nothing and returns 1, which ends up here as an
    // undefined value.
    if (out == nullptr || *out == '\0')
        return SCM_UNDEFINED;
    // The result is text such as "0x0A" for the tenth key, not a Scheme number.
    return tb_scm_from_text(out.get());
}
