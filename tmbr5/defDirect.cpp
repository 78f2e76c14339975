// Reading directive lines and dispatching them by name.
#include "defDirect.h"

#include <cstdio>
#include <cstring>

#include "defLoad.h"
#include "tb-char-map.h"
#include "tembrel.h"

int directive_line = 0;

namespace {

// Cuts the directive line off in place: a backslash-newline continues it
// (both become blanks), the final newline becomes a NUL. Every newline
// passed is counted. Returns the position after the line.
char *end_of_directive(char *text)
{
    for (char *p = text;; p++) {
        p = std::strchr(p, '\n');
        if (p == nullptr)
            return text + std::strlen(text);
        cctx->scx_line++;
        if (p > text && p[-1] == '\\') {
            p[-1] = ' ';
            *p = ' ';
            continue;
        }
        *p = '\0';
        return p + 1;
    }
}

char *doDir_invalid(directive_enum_t, char *arg, char *scan_next)
{
    fprintf(trace_fp, "WARNING:  in %s on line %d unknown directive:\n\t#%.31s\n",
            cctx->scx_fname, directive_line, arg);
    return scan_next;
}

char *doDir_ignore(directive_enum_t, char *, char *scan_next)
{
    return scan_next;
}

// Directives whose handlers are not part of this build end the run rather
// than being skipped unnoticed.
char *doDir_unavailable(directive_enum_t id, char *, char *)
{
    tb_abend_at(aprf_str("'#%s' directive is not available in this build\n\tin %s on line %d\n",
                         directive_name(id), cctx->scx_fname, directive_line));
}

doDir_hdl_t *const dispatch[DIR_COUNT + 1] = {
    doDir_invalid,      // DIR_INVALID
    doDir_unavailable,  // DIR_ASSERT
    doDir_unavailable,  // DIR_DEFINE
    doDir_unavailable,  // DIR_ELIF
    doDir_unavailable,  // DIR_ELSE
    doDir_unavailable,  // DIR_ENDIF
    doDir_unavailable,  // DIR_ENDMAC
    doDir_unavailable,  // DIR_ENDSHELL
    doDir_unavailable,  // DIR_ERROR
    doDir_ignore,       // DIR_IDENT
    doDir_unavailable,  // DIR_IF
    doDir_unavailable,  // DIR_IFDEF
    doDir_unavailable,  // DIR_IFNDEF
    doDir_unavailable,  // DIR_INCLUDE
    doDir_ignore,       // DIR_LET
    doDir_unavailable,  // DIR_LINE
    doDir_unavailable,  // DIR_MACDEF
    doDir_unavailable,  // DIR_OPTION
    doDir_ignore,       // DIR_PRAGMA
    doDir_unavailable,  // DIR_SHELL
    doDir_unavailable,  // DIR_UNDEF
    nullptr,            // DIR_COUNT
};
static_assert(std::size(dispatch) == DIR_COUNT + 1);

}  // namespace

char *doDir_directive_disp(char *name, char *scan_next)
{
    directive_enum_t id = find_directive(name);
    return dispatch[id](id, name + directive_name_len(id), scan_next);
}

char *processDirective(char *text)
{
    directive_line = cctx->scx_line;
    char *scan_next = end_of_directive(text);
    if (*text == '!')
        return scan_next;
    char *name = spn_tb_char_map_chars(text, TB_CLS_WHITESPACE);
    if (!tb_char_in_class(*name, TB_CLS_LETTER))
        return doDir_invalid(DIR_INVALID, name, scan_next);
    return doDir_directive_disp(name, scan_next);
}
