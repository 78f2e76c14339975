// Option files: "name value" lines read from rc files, load-opts files and
// option lines, the file save-opts writes, and the load-opts and save-opts
// procedures.
#include "files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report.h"
#include "state.h"
#include "tb-replace.h"
#include "values.h"

namespace {

// Counts option files open at once, since a line in one may load another. The ninth nested file is
// refused, which also ends a file that loads itself.
constexpr int max_file_depth = 8;

// Newline is left out on purpose: callers treat it as the end of a line or step over it
// explicitly.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool is_quote(char c)
{
    return c == '"' || c == '\'' || c == '`';
}

char *skip_blanks(char *p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// The position of the quote closing the string that opens at q, or null.
const char *closing_quote(const char *q)
{
    char quote = *q;
    for (const char *p = q + 1; *p != '\0'; ++p) {
        if (*p == quote)
            return p;
        // Steps over an escaped character so that an escaped quote does not end the string.
        // Between single quotes a backslash escapes only ' and \, so 'a\b' has a plain backslash
        // while 'a\'b' runs on to the last quote. The test of p[1] keeps the scan from jumping
        // past the terminating NUL.
        if (*p == '\\' && p[1] != '\0' && (quote != '\'' || p[1] == '\'' || p[1] == '\\'))
            ++p;
    }
    return nullptr;
}

// Where the logical line starting at p ends: its newline, or, when its value
// is a quoted string, the newline after the closing quote. The quote search
// never passes the end of the text.
char *logical_line_end(char *p)
{
    char *q = skip_blanks(p);
    if (*q == '#')
        return q + strcspn(q, "\n");
    // Stopping at the newline keeps a name without a value from taking a quoted string on the next
    // line as its own.
    q += strcspn(q, " \t=:\n");
    q = skip_blanks(q);
    if (*q == '=' || *q == ':')
        q = skip_blanks(q + 1);
    if (is_quote(*q)) {
        const char *close = closing_quote(q);
        // With no closing quote q stays at the opening one, so the line ends at its first newline
        // and cx_load_line reports the open quote.
        if (close != nullptr)
            q = const_cast<char *>(close) + 1;
    }
    return q + strcspn(q, "\n");
}

int count_newlines(const char *from, const char *to)
{
    int n = 0;
    for (; from < to; ++from)
        n += *from == '\n';
    return n;
}

void trim_trailing_space(char *text)
{
    size_t len = strlen(text);
    while (len > 0 && (is_blank(text[len - 1]) || text[len - 1] == '\n'))
        text[--len] = '\0';
}

std::string save_path(cx_options_t *opts)
{
    const char *arg = cx_arg(opts, opts->ox_save_index);
    if (arg != nullptr && *arg != '\0') {
        struct stat sb;
        // A directory given as the argument means the rc file inside it.
        if (stat(arg, &sb) == 0 && S_ISDIR(sb.st_mode) && opts->ox_rc_name != nullptr)
            return std::string(arg) + '/' + opts->ox_rc_name;
        return arg;
    }
    if (opts->ox_rc_name == nullptr)
        return "";
    // Without an argument the first directory that expands is taken; /dev/null is passed over as
    // it can hold no file. An empty result tells cx_save_and_exit that there is nowhere to save.
    for (const char *dir : opts->ox_rc_dirs) {
        char expanded[1024];
        if (strcmp(dir, "/dev/null") != 0 && optionMakePath(expanded, sizeof expanded, dir, opts->pzProgPath))
            return std::string(expanded) + '/' + opts->ox_rc_name;
    }
    return "";
}

// A value that would not read back unchanged from a plain line is quoted.
bool needs_quotes(const char *value)
{
    // An empty value written plainly would read back as no value at all, and a leading quote would
    // be decoded as the start of a string.
    if (*value == '\0' || is_quote(*value) || is_blank(*value) || *value == '#')
        return true;
    size_t len = strlen(value);
    if (is_blank(value[len - 1]))
        return true;
    for (const char *p = value; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F)
            return true;
    return false;
}

void write_setting(FILE *fp, const char *name, const char *value)
{
    if (value == nullptr) {
        fprintf(fp, "%s\n", name);
        return;
    }
    if (!needs_quotes(value)) {
        fprintf(fp, "%s %s\n", name, value);
        return;
    }
    // Newlines inside the value are written as the two characters \n, which keeps the setting on
    // one line.
    char *quoted = optionQuoteString(value, "\\n");
    fprintf(fp, "%s %s\n", name, quoted);
    free(quoted);
}

// Options whose effect is not a setting to keep.
bool is_action(const cx_desc_t &od)
{
    cx_callback_t *cb = od.od_callback;
    // Procedures are recognised by address. CXF_NO_PRESET options must be left out too, because
    // cx_load_line refuses them when the file is read back.
    return (od.od_flags & (CXF_IMMEDIATE | CXF_NO_PRESET)) != 0 || cb == optionLoadOpt || cb == optionSaveOpts ||
           cb == optionResetOpt || cb == optionPrintVersion || cb == optionPagedUsage || cb == optionUnstackArg;
}

void write_settings(cx_options_t *opts, FILE *fp)
{
    fprintf(fp, "# %s options, saved by '%s --save-opts'\n\n", opts->pzProgName, opts->pzProgName);
    for (size_t i = 0; i < opts->ox_table.size(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        const cx_opt_state_t &st = opts->ox_state[i];
        // Options that were never set are skipped, so defaults do not get frozen into the file.
        if (od.od_arg == CX_ARG_HEADING || od.od_name == nullptr || is_action(od) || st.ov_count == 0)
            continue;
        if (st.ov_disabled) {
            fprintf(fp, "%s%s\n", od.od_disable, od.od_name);
        } else if ((od.od_flags & CXF_STACKED) != 0) {
            // Each stacked argument gets its own line, in order, so reading the file stacks them
            // again. Those the program added itself are dropped; an entry without a recorded
            // origin is kept.
            for (size_t k = 0; k < st.ov_stack.size(); ++k)
                if (k >= st.ov_stack_origin.size() || st.ov_stack_origin[k] != CX_SET_PROGRAM)
                    write_setting(fp, od.od_name, st.ov_stack[k]);
        } else {
            write_setting(fp, od.od_name, od.od_arg == CX_ARG_NONE ? nullptr : st.ov_arg);
        }
    }
}

} // namespace

bool cx_load_line(cx_options_t *opts, char *line, cx_origin_t origin, const std::string &where)
{
    // Restores the former source name on every return path. Lines nest: a load-opts line applies a
    // whole file before its own line is finished.
    struct where_guard {
        cx_options_t *opts;
        std::string previous;
        ~where_guard() { opts->ox_where = previous; }
    } guard{opts, opts->ox_where};
    opts->ox_where = where;

    char *p = skip_blanks(line);
    while (*p == '\n')
        p = skip_blanks(p + 1);
    if (*p == '\0' || *p == '#')
        return true;
    // Leading hyphens are optional here, so "--name value", "-name value" and "name value" are the
    // same line.
    if (p[0] == '-')
        p += p[1] == '-' ? 2 : 1;
    char *name_end = p + strcspn(p, " \t\r\n=:");
    std::string name(p, name_end);
    char *value = skip_blanks(name_end);
    if (*value == '=' || *value == ':')
        value = skip_blanks(value + 1);

    bool quoted = is_quote(*value);
    if (quoted) {
        int lines = 0;
        // Decoding happens in place and the result starts where the opening quote was, so value
        // still points at it afterwards.
        char *after = cx_string_cook(value, &lines);
        if (after == nullptr) {
            cx_error(opts, "option '%s': the quoted value is not closed", name.c_str());
            return false;
        }
        char *rest = skip_blanks(after);
        while (*rest == '\n')
            rest = skip_blanks(rest + 1);
        if (*rest != '\0') {
            cx_error(opts, "option '%s': unexpected text after the quoted value", name.c_str());
            return false;
        }
    } else {
        trim_trailing_space(value);
    }

    bool disabled = false;
    int index = cx_find_name(opts, name, &disabled);
    if (index < 0)
        return false;
    const cx_desc_t &od = opts->ox_table[index];
    if ((od.od_flags & CXF_NO_PRESET) != 0) {
        cx_error(opts, "option '%s' cannot be preset", od.od_name);
        return false;
    }
    // A quoted empty string counts as a value: name "" passes an empty argument, while a bare name
    // passes none.
    bool has_value = *value != '\0' || quoted;
    if (disabled || od.od_arg == CX_ARG_NONE) {
        if (has_value) {
            cx_error(opts, "option '%s' takes no argument", name.c_str());
            return false;
        }
        return cx_apply(opts, index, disabled, nullptr, origin);
    }
    if (!has_value && (od.od_flags & CXF_ARG_OPTIONAL) == 0) {
        cx_error(opts, "option '%s' needs an argument", od.od_name);
        return false;
    }
    return cx_apply(opts, index, false, has_value ? value : nullptr, origin);
}

bool cx_load_file(cx_options_t *opts, const char *path, bool missing_ok)
{
    struct stat sb;
    // A directory is an error even when missing_ok is set.
    if (stat(path, &sb) == 0 && S_ISDIR(sb.st_mode)) {
        cx_error(opts, "cannot read option file '%s': %s", path, strerror(EISDIR));
        return false;
    }
    tmap_info_t mi;
    // The text must be writable because lines are cut and quoted values decoded in place; the
    // mapping is private, so the file keeps its content.
    if (text_mmap(path, PROT_READ | PROT_WRITE, MAP_PRIVATE, &mi) == nullptr) {
        if (missing_ok && (mi.txt_errno == ENOENT || mi.txt_errno == ENOTDIR))
            return true;
        cx_error(opts, "cannot read option file '%s': %s", path, strerror(mi.txt_errno));
        return false;
    }
    if (opts->ox_file_depth >= max_file_depth) {
        cx_error(opts, "option file '%s': option files load each other too deeply", path);
        text_munmap(&mi);
        return false;
    }
    ++opts->ox_file_depth;
    bool ok = true;
    int line_no = 1;
    char *p = mi.txt_data;
    // The first refused line ends the loop, but settings from the lines before it stay applied.
    while (ok && *p != '\0') {
        char *end = logical_line_end(p);
        bool at_end = *end == '\0';
        *end = '\0';
        int lines = count_newlines(p, end);
        ok = cx_load_line(opts, p, CX_SET_RC_FILE, std::string(path) + ':' + std::to_string(line_no));
        line_no += lines + 1;
        p = at_end ? end : end + 1;
    }
    --opts->ox_file_depth;
    text_munmap(&mi);
    return ok;
}

namespace {

// A device or FIFO named as the file to save in is written as it is.
[[noreturn]] void save_in_place(cx_options_t *opts, const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "w");
    if (fp != nullptr) {
        write_settings(opts, fp);
        bool written = fflush(fp) == 0 && !ferror(fp);
        // Kept because fclose may overwrite errno, and the first failure is the one to report.
        int err = errno;
        if (fclose(fp) == 0 && written)
            exit(EXIT_SUCCESS);
        if (!written)
            errno = err;
    }
    cx_error(opts, "cannot save options to '%s': %s", path.c_str(), strerror(errno));
    exit(EXIT_FAILURE);
}

}  // namespace

// Relies on ox_save_index naming the save-opts row, since save_path reads that option's argument.
void cx_save_and_exit(cx_options_t *opts)
{
    std::string path = save_path(opts);
    if (path.empty()) {
        cx_error(opts, "save-opts: no file to save the options in");
        exit(EXIT_FAILURE);
    }
    if (!tb_is_replaceable(path.c_str()))
        save_in_place(opts, path);
    // Written beside the target and renamed over it: a failed save never
    // leaves half a file.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (fp == nullptr) {
        cx_error(opts, "cannot save options to '%s': %s", path.c_str(), strerror(errno));
        if (fd >= 0) {
            close(fd);
            unlink(temp.c_str());
        }
        exit(EXIT_FAILURE);
    }
    write_settings(opts, fp);
    // The mask can only be read by setting it, so it is put back at once. mkstemp creates the file
    // for its owner alone; fchmod below gives it the mode of an ordinary new file, 0644 under a
    // mask of 022.
    mode_t mask = umask(0);
    umask(mask);
    bool written = fflush(fp) == 0 && !ferror(fp) && fchmod(fd, 0666 & ~mask) == 0;
    int saved_errno = errno;
    if (fclose(fp) != 0 && written) {
        written = false;
        saved_errno = errno;
    }
    // The rename is tried only after a complete write and close, so on failure the old file stays
    // and just the temporary one is removed.
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        if (written)
            saved_errno = errno;
        unlink(temp.c_str());
        cx_error(opts, "cannot save options to '%s': %s", path.c_str(), strerror(saved_errno));
        exit(EXIT_FAILURE);
    }
    exit(EXIT_SUCCESS);
}

void optionLoadOpt(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_is_request(opts))
        return;
    cx_opt_state_t &st = cx_state(opts, od);
    // The disable form loads nothing; it only leaves a mark that rc files are to be skipped.
    if (st.ov_disabled) {
        opts->ox_skip_rc = true;
        return;
    }
    if (st.ov_arg != nullptr && !cx_load_file(opts, st.ov_arg, false))
        opts->ox_failed = true;
}

void optionSaveOpts(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_is_request(opts))
        return;
    // Only the row is noted here. Writing waits for cx_save_and_exit, so options given after
    // save-opts can be saved as well.
    opts->ox_save_index = cx_index(opts, od);
}
