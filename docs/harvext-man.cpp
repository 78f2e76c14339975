// Writes the man page of harvext to standard output. The OPTIONS section
// comes from the option table, so the page and --help cannot differ; the
// details below add what a one-line help text cannot say.
#include <cstdio>

#include "manPage.h"
#include "opts.h"

namespace {

const char page_head[] = R"(.TH HARVEXT 1 "" "%s" "User Commands"
.SH NAME
harvext \- extract tembrel definitions from comments in source files
.SH SYNOPSIS
.B harvext
[\fIoption-name\fR[{\fB=\fR|\ }\fIvalue\fR]]...
.SH DESCRIPTION
.B harvext
reads source files, finds the definitions written into them as special
comments, and turns them into a definitions file that
.BR tembrel (1)
reads.
By default it starts
.B tembrel
itself with the definitions on its standard input, waits for it and exits
with its status; it can also write the definitions to a file or to
standard output.
.PP
Options are named in full, without leading hyphens (\fBinput=foo.c\fR or
\fBinput foo.c\fR); \fB\-\-input=foo.c\fR is accepted too.
There are no single-character flags and no operands: every input is named
by an \fBinput\fR option, or read as a list of names from standard input.
No environment variable is consulted.
.SS Definition comments
A definition comment opens with \fB/*=\fR, a type word and a name, and
closes with \fB=*/\fR:
.PP
.nf
.RS
/*=struct opt_foo
 * what: a sample
 * doc:
 *   Any number of lines.
 *
 *   Blank comment lines become one empty line.
 * flag: yes
=*/
.RE
.fi
.PP
Each attribute starts on a comment line with its name (a letter, then
letters, digits, \fB_\fR and \fB\-\fR) and a colon; its value runs to the
next attribute line or the end of the comment.
The comment decoration (the text up to the first \fB*\fR of each line) is
removed.
Text between the header line and the first attribute is ignored.
.PP
The header may carry a condition after a comma:
\fB/*=struct opt_foo, ifdef HAVE_FOO\fR wraps the block in
\fB#ifdef HAVE_FOO\fR ... \fB#endif\fR.
Only \fBif\fR, \fBifdef\fR and \fBifndef\fR open a condition.
.PP
A comment opening with \fB/*=*\fR holds global definitions: its attributes
are written at the top level, before every other block.
.PP
A comment \fB/*=\-\-\fR\fIoption\fR\fB=*/\fR sets an option for the rest
of its file and for every later file, for example
\fB/*=\-\-subblock=exmp=a,b,c=*/\fR.
Options that decide the output (the marker pattern, the ordering file,
\fBoutput\fR, \fBtembrel\fR, \fBtemplate\fR, \fBbase-name\fR,
\fBfilelist\fR, \fBcopy\fR, \fBassign\fR) are settled before the first file
is read and cannot be changed this way.
.SS Values
A value is written as a single-quoted string that reads back exactly as
written in the comment: quotes, backslashes, newlines and bytes outside
ASCII included.
A value that is one complete quoted string, or one brace block whose
braces balance, is copied as it stands and read as written
(a brace block as nested definitions).
Values of \fBlistattr\fR attributes become lists, values of \fBsubblock\fR
attributes nested blocks.
)";

const cx_man_detail_t details[] = {
    {"defs-to-get", R"(.br
A pattern that does not begin with \fB/\e*=\fR is put after the marker, so
\fBdefs-to-get=struct\fR finds only comments whose type is \fBstruct\fR
(letter case ignored).
A pattern that begins with the marker is used as it stands and must hold a
group around the type.
The default takes a type word, with an optional index in brackets,
blanks and a name, or \fB*\fR.
)"},
    {"subblock", R"(.br
The argument is \fIname\fB=\fIattr\fB,\fIattr\fR...: the values of
attribute \fIname\fR are split at commas (or at their first character, when
that is punctuation) and become a nested block whose members are named, in
order, by the \fIattr\fR list.
)"},
    {"listattr", R"(.br
The values of that attribute become lists, split like a subblock value.
)"},
    {"ordering", R"(.br
Without a file, blocks are sorted by name, ignoring letter case.
With a file, every type and name is given an index that stays the same from
run to run: a definition seen for the first time gets the next index of its
type, recorded at the end of the file.
Existing entries are never changed.
\fBno-ordering\fR keeps the blocks in the order of the files and comments.
By default blocks are sorted by name, byte by byte; global blocks always
come first.
)"},
    {"first-index", R"(.br
Without an ordering file, the first block of each type (sorted by type and
name) is given this index.
)"},
    {"filelist", R"(.br
The names become values of the attribute given (\fBinfile\fR by default),
together with the \fBcopy\fR files.
)"},
    {"assign", R"(.br
Written at the top level, before every block.
)"},
    {"copy", R"(.br
Each file is included with an \fB#include\fR directive.
)"},
    {"srcfile", R"(.br
The attribute is \fBsrcfile\fR unless another name is given.
)"},
    {"linenum", R"(.br
The attribute is \fBlinenum\fR unless another name is given.
)"},
    {"input", R"(.br
Without it, or with the single value \fB\-\fR, the names are read from
standard input, one a line; blank lines, lines starting with \fB#\fR and
names of files that cannot be read are skipped.
A terminal on standard input is an error.
)"},
    {"output", R"(.br
\fB\-\fR means standard output.
The file starts with a comment that lists the inputs, is written under a
temporary name and renamed when complete, made read-only, and dated two
seconds after the newest input.
A failing run leaves an earlier output untouched.
)"},
    {"tembrel", R"(.br
Runs the program given, by default the \fBtembrel\fR installed beside
\fBharvext\fR, else \fBtembrel\fR from the command search path.
\fBno-tembrel\fR writes the definitions to standard output.
)"},
    {"template", R"(.br
The name written into the definitions header; the base name by default.
)"},
    {"tbarg", R"(.br
Passed to \fBtembrel\fR before the base name.
)"},
    {"base-name", R"(.br
Passed to tembrel as \fB\-b\fR\fIname\fR.
By default the leading letters, digits and underscores of
\fBdefs-to-get\fR, or the name of the current directory.
)"},
};

const char page_tail[] = R"(.SH "CHILD PROCESS"
.B tembrel
is started without a shell, with the arguments given by \fBtbarg\fR, then
\fB\-b\fR\fIbase-name\fR, \fB\-\-\fR and \fB\-\fR, and reads the
definitions from its standard input.
Every input is read and every block built before it starts, so it never
sees a partial text.
.SH "EXIT STATUS"
.TP
.B 0
Success.
.TP
.B 1
An error: a bad option, an input that cannot be read, a definition comment
without its end, no definitions at all, a \fBtembrel\fR that could not be
started, was ended by a signal, or stopped reading before the end.
.TP
.I n
The non-zero exit status of \fBtembrel\fR.
.SH EXAMPLES
.nf
harvext no-tembrel input=foo.c > foo.def
harvext template=opts input=a.c input=b.c ordering=opts.order
find src \-name '*.c' | harvext output=all.def
.fi
.SH "SEE ALSO"
.BR tembrel (1)
)";

} // namespace

int main()
{
    return man_page(harvextOptions, page_head, details, nullptr, nullptr, page_tail);
}
