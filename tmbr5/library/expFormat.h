// Text for the heads of generated files: the do-not-edit banner and licence
// notices read from licence files along the template search path; and
// `error`, through which a template abandons its output or ends the run.
//
// A licence file ("NAME.lic") holds paragraphs separated by a blank line:
// the short notice, the description, and after the second blank line the
// licence's name. "<program>", "<PFX>", "<owner>" and "<years>" in it are
// filled in.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPFORMAT_H
#define TMBR5_EXPFORMAT_H

#include <libguile.h>

#include <string>
#include <string_view>

enum lic_segment_e_t {
    LSEG_INFO = 1,  // the short notice
    LSEG_DESC = 2,  // the description
    LSEG_FULL = 3,  // notice, separator line and description
    LSEG_NAME = 4   // the licence's name
};

// Remove every run of tabs and spaces that directly precedes a newline.
void trim_trailing_white(std::string &text);

// One segment of the licence file text `text` (read from `path`, for the
// message). `pfx` is the line prefix of the full segment's separator line.
// A text without a blank line ends the run ("invalid license file: PATH").
std::string lic_segment(std::string_view text, lic_segment_e_t segment, std::string_view pfx,
                        const char *path);

// Scheme procedures of this file (registered in expr.cpp).
SCM tb_scm_dne(SCM prefix, SCM first, SCM opt);
SCM tb_scm_error(SCM res);
SCM tb_scm_license(SCM license, SCM prog_name, SCM owner, SCM prefix);
SCM tb_scm_license_info(SCM lic, SCM prog, SCM pfx, SCM owner, SCM years);
SCM tb_scm_license_description(SCM lic, SCM prog, SCM pfx, SCM owner);
SCM tb_scm_license_full(SCM lic, SCM prog, SCM pfx, SCM owner, SCM years);
SCM tb_scm_license_name(SCM lic);
SCM tb_scm_gpl(SCM prog_name, SCM prefix);
SCM tb_scm_agpl(SCM prog_name, SCM prefix);
SCM tb_scm_lgpl(SCM prog_name, SCM owner, SCM prefix);
SCM tb_scm_bsd(SCM prog_name, SCM owner, SCM prefix);

#endif
