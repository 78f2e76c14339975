// Writes the man page of tembrel to standard output. The OPTIONS section
// comes from the option table, so the page and --help cannot differ; the
// details below add what a one-line help text cannot say.
#include <cstdio>
#include <string>

#include "manPage.h"
#include "run/opts.h"

namespace {

// man_page passes this text to printf as the format, with the version as its single argument. The
// %s in the .TH line takes it; a second conversion would read an argument that is not there, and a
// literal percent sign must be written %%. The raw string hands groff its backslashes unchanged.
// The text starts right after the opening parenthesis so that .TH stands at the start of a line,
// where groff looks for requests, and ends with a newline so that the OPTIONS section starts on a
// line of its own.
const char page_head[] = R"(.TH TEMBREL 1 "" "%s" "User Commands"
.SH NAME
tembrel \- generate text files from a template and definitions
.SH SYNOPSIS
.B tembrel
[\fIoption\fR]... [\fIdefinitions-file\fR]
.SH DESCRIPTION
.B tembrel
reads a definitions file, a tree of named values, and a template, text
with macros between two markers that the template's first line chooses.
It writes the template's text with every macro replaced: by a value, by
the result of a Scheme expression or a shell command, or by text repeated
for each value of a definition (FOR), chosen by a condition (IF, CASE) or
defined once and used many times (DEFINE, INVOKE).
.PP
The definitions file is the one operand, or standard input when there is
none or it is \fB\-\fR.
Its first line, \fBtembrel definitions\fR \fIname\fR\fB;\fR, names the
template; \fB\-T\fR names another, and \fB\-\-no\-definitions\fR runs a
template without definitions.
The template is searched for, with the suffix \fB.tpl\fR added when
needed, in the current directory, the \fB\-L\fR directories (the last
given first) and tembrel's data directory.
.PP
The template's first line lists output suffixes: one output file is
written for each, named after the base name of the definitions file
(\fB\-b\fR gives another) and the suffix.
A template without suffixes writes to standard output.
Output files are made read-only unless \fB\-\-writable\fR is given;
\fB\-\-source\-time\fR dates them like their newest input.
When the run fails, the output files of the failing pass are removed.
)";

// Each entry pairs an option's long name with groff text for that option. The name is the key: an
// entry whose name matches no option makes man_page return 1, so an option renamed in the table
// must be renamed here too. The leading .br breaks the line, so the detail does not run on from
// the text before it, and the closing newline keeps a request that follows at the start of its
// line. Inside the text, a line that begins with a dot or an apostrophe would be taken as a
// request and not printed.
const cx_man_detail_t details[] = {
    {"templ-dirs", R"(.br
Several \fB\-L\fR options may be given: the directory given last is
searched first, before the data directory.
A name starting with \fB$\fR is expanded: \fB$$\fR is the directory of the
tembrel program, \fB$@\fR the data directory, \fB$\fIVAR\fR the environment
variable \fIVAR\fR.
)"},
    {"override-tpl", R"(.br
The definitions header's template name is then ignored; \fB\-T\fR is
required with \fB\-\-no\-definitions\fR.
)"},
    {"lib-template", R"(.br
The file's DEFINE macros become available to the main template; the rest
of its text is not used.
INCLUDE in the template does the same and more.
)"},
    {"definitions", R"(.br
The same as giving FILE as the operand.
\fB\-\-no\-definitions\fR runs the template with no definitions at all.
)"},
    {"shell", R"(.br
The shell that runs back-quoted macro texts, \fB#shell\fR blocks and the
\fBshell\fR procedures: bash where it was found at build time, else sh.
)"},
    {"equate", R"(.br
In the CASE comparisons that ignore case, these characters also count as
the same; by default \fB_\-^\fR.
)"},
    {"base-name", R"(.br
By default the definitions file's name without its directory and
everything from its first \fB.\fR on; \fBstdin\fR for standard input and
\fBbaseless\fR without definitions.
)"},
    {"source-time", R"(.br
Output files get the modification time of the newest input instead of the
time of the run.
)"},
    {"writable", R"(.br
Without it output files are made read-only; \fB\-\-not\-writable\fR says so
explicitly.
)"},
    {"loop-limit", R"(.br
An index FOR loop stops after this many passes with a message; \-1 means
no limit.
The default is 256.
)"},
    {"timeout", R"(.br
A shell command that runs longer is stopped and the shell closed.
0 means no limit.
)"},
    {"trace", R"(.br
Each level includes the ones before it: \fBdebug\-message\fR shows DEBUG
macros, \fBserver\-shell\fR the shell's commands, \fBtemplates\fR each
template loaded, \fBblock\-macros\fR each block macro run,
\fBexpressions\fR each expression, \fBeverything\fR all of it with file and
line.
)"},
    {"trace-out", R"(.br
By default tracing goes to standard error.
\fB>>\fIfile\fR appends to \fIfile\fR; \fB|\fIcommand\fR feeds a command.
)"},
    {"used-defines", R"(.br
At the end of the run, the definition names the templates looked up are
written to standard output.
)"},
    {"skip-suffix", R"(.br
The output of that suffix is not generated.
)"},
    {"select-suffix", R"(.br
Only the suffixes given with \fB\-o\fR are generated; a suffix the template
does not list is added.
)"},
    {"define", R"(.br
\fIname\fR or \fIname\fB=\fIvalue\fR: tested by \fB#ifdef\fR in the
definitions, and put into the environment of the shell (\fIname\fR alone
as \fIname\fB=1\fR).
)"},
    {"undefine", R"(.br
Removes the names that match from the \fB\-D\fR list.
)"},
    {"make-dep", R"(.br
Writes a make file fragment that lists the files the run read and wrote,
so that a make file can include it and rerun tembrel when an input
changes.
Each \fB\-M\fR argument is one request:
\fBF\fIfile\fR names the fragment (by default \fIbase\fB.d\fR),
\fBT\fItarget\fR the make target that stands for the run (by default the
base name),
\fBQ\fItarget\fR the same with each \fB$\fR doubled, and
\fBP\fR adds empty rules for the inputs, so that make does not fail when
one is removed.
)"},
    {"reset-option", R"(.br
The option named goes back to its default, as if it had not been preset.
)"},
};

// Being non-null, this makes man_page write the OPTION PRESETS section. man_presets prints it
// through %s, so a percent sign needs no doubling here. The final newline is needed because
// "Configuration files named" follows at once and would otherwise be joined to "preset.".
const char presets_intro[] = "Options marked above as not presettable must be given on the command line;\n"
                             "the others may be preset.\n";

// Written with fputs, so unlike page_head a percent sign stands for itself. The two @DIR@ markers
// look alike and differ by position alone: main puts the data directory in the first and the
// documentation directory in the second, so the FILES entries holding them must keep their order.
// In EXAMPLE, .nf keeps the line breaks of the samples. Its FOR makes three passes, for red, green
// and blue, and puts the "," between passes, which is why COLOUR_BLUE has no comma after it.
const char page_tail[] = R"(.SH "EXIT STATUS"
.TP
.B 0
The run completed.
.TP
.B 2
An error was reported: in the definitions, the template, a Scheme
expression or a file.
.TP
.B 4
A Scheme expression in the definitions failed.
.TP
.B 64
A usage error: an unknown option or a refused value, on the command line,
in a configuration file or in an environment preset.
.TP
.BR 1 ", " 3
The run ended without a message while the options or the definitions were
processed.
.TP
.I n
The template ended the run with Scheme's \fB(exit\fR \fIn\fB)\fR.
.TP
.BR 128 + \fIn\fR
Signal \fIn\fR ended the run before it had started; a signal that
arrives later is reported on standard error and gives 134.
.SH ENVIRONMENT
.TP
.BI TEMBREL_ NAME
Option presets, see above.
.TP
.BR TEMBREL_MAKE_DEP ", " DEPENDENCIES_OUTPUT
When set, a make dependency fragment is written as with \fB\-M\fR: the
value is the fragment's file name, optionally followed by a blank and the
make target.
.TP
.B TMPDIR
Where the run's private temporary directory is made (default \fI/tmp\fR).
.TP
.B VERBOSE
When \fBtrue\fR, the temporary directory is kept at the end of the run.
.TP
.B REQUEST_METHOD
When set, the definitions are read as CGI form data instead of a file.
.TP
.B PAGER
The pager of \fB\-\-more\-help\fR.
.SH FILES
.TP
.I @DIR@
Licence texts and library templates; searched after the \fB\-L\fR
directories.
.TP
.I @DIR@/manual
The user manual, in Markdown; start with \fIREADME.md\fR.
.TP
.IR $HOME/.tembrelrc ", " ./.tembrelrc
Option presets.
.SH EXAMPLE
A definitions file \fIcolours.def\fR:
.PP
.nf
.RS
tembrel definitions colours;
colour = red, green, blue;
.RE
.fi
.PP
and a template \fIcolours.tpl\fR:
.PP
.nf
.RS
[+ tembrel5 template h +]
enum colour {[+ FOR colour "," +]
    COLOUR_[+ (string\-upcase (get "colour")) +][+ ENDFOR +]
};
.RE
.fi
.PP
.B tembrel colours.def
writes \fIcolours.h\fR:
.PP
.nf
.RS
enum colour {
    COLOUR_RED,
    COLOUR_GREEN,
    COLOUR_BLUE
};
.RE
.fi
.SH "SEE ALSO"
.BR harvext (1),
.BR columns (1),
.BR make (1),
.BR guile (1)
)";

} // namespace

// The result of man_page becomes the exit status, so whatever runs this program can tell a
// complete page from one cut short by a write error or holding a detail without an option.
int main()
{
    // A copy, since page_tail is constant and the paths differ in length from the marker. It has
    // to live until man_page returns, which reads it through c_str().
    std::string tail = page_tail;
    // Each pass fills the first marker still left, 5 being the length of "@DIR@". With the
    // directories /a and /b, the first pass gives "/a" and the second "/b/manual". The list must
    // have as many directories as the tail has markers: with one too few a marker stays in the
    // page, and with one too many find returns npos and replace throws std::out_of_range.
    for (const char *dir : {TEMBREL_DATA_DIR, TEMBREL_DOC_DIR})
        tail.replace(tail.find("@DIR@"), 5, dir);
    // "TEMPL_DIRS" is the option templ-dirs in upper case with its hyphen as an underscore;
    // man_presets prints it after the program's name and another underscore, as the sample
    // variable.
    return man_page(tembrelOptions, page_head, details, presets_intro, "TEMPL_DIRS", tail.c_str());
}
