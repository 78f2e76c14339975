// Writes the man page of columns to standard output. The OPTIONS section
// comes from the option table itself, so the page and --help cannot differ.
#include <cstdio>
#include <string>

#include "manPage.h"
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

const char presets_intro[] = "Every option before\n.B \\-\\-version\nin the list above may be preset.\n";

const char page_tail[] = R"(.SH "EXIT STATUS"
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

} // namespace

int main()
{
    return man_page(columnsOptions, page_head, {}, presets_intro, "WIDTH", page_tail);
}
