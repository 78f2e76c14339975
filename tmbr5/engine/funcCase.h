// CASE selection: the selection operators and their tests, POSIX extended
// regular expressions compiled once per selection, and the sixteen
// operator-named string-match Scheme procedures.
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_FUNCCASE_H
#define TMBR5_FUNCCASE_H

#include <libguile.h>
#include <regex.h>

#include <string>
#include <string_view>

#include "template/functions.h"

// A compiled POSIX regular expression, freed with its owner.
class posix_regex {
public:
    posix_regex() = default;
    ~posix_regex();
    posix_regex(const posix_regex &) = delete;
    posix_regex &operator=(const posix_regex &) = delete;

    // 0 on success, else regcomp's error code (the object stays empty).
    int compile(const char *pattern, int flags);
    // The error text of a failed compile (at most 256 characters).
    std::string error_text(int code) const;
    // The first match in `text`, or false.
    bool first_match(const char *text, regmatch_t *match) const;

private:
    regex_t re_{};
    bool compiled_ = false;
};

// Compile `pattern` into `re`; a pattern that does not compile is reported
// ("Invalid regular expression ..." on standard error) and ends the run
// with "Bad regular expression".
void compile_re(posix_regex *re, const char *pattern, int flags);

// Upper-case the ASCII letters of `text` in place.
void up_case(char *text);

// Classify the selection operator at the start of a selection macro's
// text. Returns the selection code and puts the regular-expression flags of
// the match operators in *re_flags; *value is what follows the operator and
// its white space (empty for *, +E and !E). A text that starts with no
// operator ends the run with "Invalid selection clause".
int selection_type_complete(std::string_view text, int *re_flags, std::string_view *value);

// The tests of the selections, by the low four bits of their code: 0 when
// the sample matches, -1 when not. `re` is the value compiled for the
// match tests (null for the others).
typedef int (select_test_t)(const char *sample, const char *value, const posix_regex *re);
select_test_t Select_Compare_Full;
select_test_t Select_Compare_End;
select_test_t Select_Compare_Start;
select_test_t Select_Compare;
select_test_t Select_Equivalent_Full;
select_test_t Select_Equivalent_End;
select_test_t Select_Equivalent_Start;
select_test_t Select_Equivalent;
select_test_t Select_Match_Full;
select_test_t Select_Match_End;
select_test_t Select_Match_Start;
select_test_t Select_Match;
select_test_t Select_Match_Always;
select_test_t Select_Match_Existence;
select_test_t Select_Match_NonExistence;

// Scheme: the string-match operators ==, *==, ==*, *==*, =, *=, =*, *=*,
// ~~, ~, *~~, *~, ~~*, ~*, *~~* and *~* (text, pattern).
SCM tb_scm_string_equals_p(SCM text, SCM pattern);
SCM tb_scm_string_ends_with_p(SCM text, SCM pattern);
SCM tb_scm_string_starts_with_p(SCM text, SCM pattern);
SCM tb_scm_string_contains_p(SCM text, SCM pattern);
SCM tb_scm_string_eqv_p(SCM text, SCM pattern);
SCM tb_scm_string_ends_eqv_p(SCM text, SCM pattern);
SCM tb_scm_string_starts_eqv_p(SCM text, SCM pattern);
SCM tb_scm_string_contains_eqv_p(SCM text, SCM pattern);
SCM tb_scm_string_match_p(SCM text, SCM pattern);
SCM tb_scm_string_eqv_match_p(SCM text, SCM pattern);
SCM tb_scm_string_end_match_p(SCM text, SCM pattern);
SCM tb_scm_string_end_eqv_match_p(SCM text, SCM pattern);
SCM tb_scm_string_start_match_p(SCM text, SCM pattern);
SCM tb_scm_string_start_eqv_match_p(SCM text, SCM pattern);
SCM tb_scm_string_has_match_p(SCM text, SCM pattern);
SCM tb_scm_string_has_eqv_match_p(SCM text, SCM pattern);

#endif
