// makefile-script: shell scripts turned into make recipe text.
#include "library/expMake.h"

#include <gtest/gtest.h>

namespace {

// One row of the tables below. The text in `what` only labels a failing row and takes no part in
// the comparison.
struct recipe_case {
    const char *what;
    const char *script;
    const char *recipe;
};

TEST(MakefileScript, JoinsLinesIntoOneCommand)
{
    // Make gives each recipe line its own shell, so "cd x" would be forgotten before "make all".
    // The lines are therefore joined by " ; \" into one command, each starting with a single tab.
    // Text with nothing but white space must give an empty recipe, not a lone tab.
    const recipe_case cases[] = {
        {"two plain lines", "cd x\nmake all", "\tcd x ; \\\n\tmake all"},
        {"empty script", "", ""},
        {"only white space", " \n\t \n", ""},
        {"surrounding white space and empty lines go", "\n\n  cd x  \n\n \n make all \n\n",
         "\tcd x ; \\\n\t make all"},
        {"blanks at line ends go", "a \t\r\nb", "\ta ; \\\n\tb"},
        {"already tab-indented: no second tab", "\tcd x\n\tmake all", "\tcd x ; \\\n\tmake all"},
        {"space-indented: tabs of later lines replaced", "  a\n\t\tb", "\ta ; \\\n\tb"},
        {"single line", "echo hi", "\techo hi"},
    };
    for (const recipe_case &c : cases)
        EXPECT_EQ(makefile_script(c.script), c.recipe) << c.what;
}

TEST(MakefileScript, ChoosesTheContinuationByTheLineEnd)
{
    // A line that already ends in an operator or in a keyword such as "then" gets the backslash
    // without another semicolon, because the shell rejects "then ;". The keyword has to be a whole
    // word: "echo athen" is an ordinary command and still needs its semicolon.
    const recipe_case cases[] = {
        {"backslash: already continued", "a \\\nb", "\ta \\\n\tb"},
        {"semicolon", "a;\nb", "\ta; \\\n\tb"},
        {"pipe", "a |\nb", "\ta | \\\n\tb"},
        {"or", "a ||\nb", "\ta || \\\n\tb"},
        {"and", "a &&\nb", "\ta && \\\n\tb"},
        {"background: a separator would be a syntax error", "a &\nb", "\ta & \\\n\tb"},
        {"then", "if x; then\ny\nfi", "\tif x; then \\\n\ty ; \\\n\tfi"},
        {"then alone on its line", "if x\nthen\ny\nfi", "\tif x ; \\\n\tthen \\\n\ty ; \\\n\tfi"},
        {"else", "else\nb", "\telse \\\n\tb"},
        {"in", "for f in\na b\ndo\necho $f\ndone",
         "\tfor f in \\\n\ta b ; \\\n\tdo \\\n\techo $$f ; \\\n\tdone"},
        {"do", "for f in a b; do\necho $f\ndone", "\tfor f in a b; do \\\n\techo $$f ; \\\n\tdone"},
        {"a word that only ends in then", "echo athen\nb", "\techo athen ; \\\n\tb"},
    };
    for (const recipe_case &c : cases)
        EXPECT_EQ(makefile_script(c.script), c.recipe) << c.what;
}

TEST(MakefileScript, DoublesDollarsExceptMakeReferences)
{
    // Make turns "$$" into one dollar for the shell, so "$x" must become "$$x", and the two
    // dollars of "echo $$" become four. References such as $(CFLAGS) and $@ stay single because
    // make itself expands them.
    const recipe_case cases[] = {
        {"make variables and automatic variables", "cc $(CFLAGS) -o $@ $< $? $* $%",
         "\tcc $(CFLAGS) -o $@ $< $? $* $%"},
        {"shell variables", "echo ${HOME} $x", "\techo $${HOME} $$x"},
        {"doubled dollar becomes four", "echo $$", "\techo $$$$"},
        {"dollar at the end", "echo $", "\techo $$"},
    };
    for (const recipe_case &c : cases)
        EXPECT_EQ(makefile_script(c.script), c.recipe) << c.what;
}

TEST(MakefileScript, KeepsConditionalLinesAsTheyAre)
{
    // The line after a conditional follows a plain newline, with no continuation and no tab.
    EXPECT_EQ(makefile_script("a\n@ifdef X\nb $x\n@else\nc\n@endif\nd"),
              "\ta ; \\\n\t@ifdef X\nb $$x ; \\\n\t@else\nc ; \\\n\t@endif\nd");
    // The dollar of "$z" stays single, since text on a conditional line is not converted.
    EXPECT_EQ(makefile_script("a\n@ifndef Y $z\nb"), "\ta ; \\\n\t@ifndef Y $z\nb");
    EXPECT_EQ(makefile_script("a\n@ifdefX\nb"), "\ta ; \\\n\t@ifdefX ; \\\n\tb") << "no blank after ifdef";
    EXPECT_EQ(makefile_script("a\n@endif"), "\ta ; \\\n\t@endif");
}

}  // namespace
