// Writes the man page of columns to standard output. The OPTIONS section
// comes from the option table itself, so the page and --help cannot differ.
#include <cstdio>
#include <string>

#include "opts.h"

namespace {

// This is a printf format whose one argument is the version, so a literal percent sign must be
// doubled: "%%s" prints as "%s". In the raw string, the backslashes reach the man page source
// unchanged.
const char page_head[] = R"(.TH COLUMNS 1 "" "%s" "User Commands"
.SH NAME
columns \- Columnize Input Text
.SH SYNOPSIS
.B columns
[ \-\fIflag\fP [\fIval\fP] | \-\-\fIname\fP[{=| }\fIval\fP] ]...
.SH DESCRIPTION
.B columns
reads lines of text from standard input (or from the file named by
.BR \-\-input )
and writes them to standard output laid out in columns.
Each non-blank input line is one entry; trailing white space is removed.
By default the entries fill each row from left to right before the next row
starts; with
.B \-\-by\-columns
they run down each column instead, and with
.B \-\-fill
they are filled as words into paragraphs, a blank input line ending a
paragraph.
.PP
Every column but the last of a row is padded to the same width, which is
at least one more than the widest entry, so that the columns line up and
each row fits within
.B \-\-width
characters.
An entry wider than the line is written whole and widens the line.
Entry widths are counted in bytes: a tab or a byte of a multi-byte
character counts as one.
.PP
Entries can be reformatted with a printf format holding at most one string
conversion (\fB%%s\fP with optional flags, field width and precision),
followed by a separation string, sorted by their bytes, and each output
line can start with a prefix.
A numeric
.B \-\-indent
below the line width means that many blanks; any other text is written as
it is.
.B \-\-line\-separation
ends every output line but the last, in fill mode too, and
.B \-\-ending
ends the last.
)";

// Also a printf format, taking four strings in this order: the configuration file name, the
// directory list, then the program name twice for the environment variable prefix. Adding or
// moving a "%s" means changing the call in main to match.
const char page_tail[] = R"(.SH "OPTION PRESETS"
Every option before
.B \-\-version
in the list above may be preset.
Configuration files named
.I %s
are read first, from each of these directories in turn:
%s.
A later setting replaces an earlier one.
Then environment variables named
.BR %s_ \fINAME\fP
are read, where \fINAME\fP is the option's long name in upper case with
each "\-" written as "_" (for example
.BR %s_WIDTH ).
Options on the command line come last and override both.
A configuration file holds one option a line: its long name, then its
argument after blanks, "=" or ":".
.SH "EXIT STATUS"
.TP
.B 0
The input was laid out, the input held no entry (a warning is written), or
help was shown.
.TP
.B 1
The input file could not be opened or read, the output could not be
written, memory ran out, or an option was refused (out of range, in
conflict, missing its required companion, or a format that is not for one
string).
.SH "SEE ALSO"
.BR fmt (1),
.BR pr (1),
.BR sort (1)
)";

// Joins the directories into an English list, each in italics: one stands alone, two give "a and
// b", three give "a, b and c". An empty list gives an empty string.
std::string rc_dirs(const cx_options_t& opts)
{
    std::string list;
    for (std::size_t i = 0; i < opts.ox_rc_dirs.size(); ++i) {
        // The separator goes before an entry, so the last index takes " and "; with three entries,
        // i == 1 adds ", " and i == 2 adds " and ".
        if (i != 0)
            list += i + 1 == opts.ox_rc_dirs.size() ? " and " : ", ";
        list += std::string("\\fI") + opts.ox_rc_dirs[i] + "\\fP";
    }
    return list;
}

} // namespace

int main()
{
    // The three writes go to the same stream in page order, which puts the options between the
    // head and the tail.
    std::printf(page_head, columnsOptions.ox_version);
    optionEmitMan(&columnsOptions, stdout);
    // The temporary string from rc_dirs lives until the whole printf call ends, so its c_str()
    // pointer stays valid while it is printed.
    std::printf(page_tail, columnsOptions.ox_rc_name, rc_dirs(columnsOptions).c_str(),
                columnsOptions.pzPROGNAME, columnsOptions.pzPROGNAME);
    // Output may still be buffered, so a full disk can show up only at the flush; ferror also
    // catches a write that failed earlier. Either one makes the exit status 1.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
