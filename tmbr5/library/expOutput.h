// The output stack as templates drive it: new, temporary and appended
// outputs, popping them (optionally taking their text back), parking
// outputs under a name and bringing them back, switching and moving the
// current file, abandoning the pass, and texts built from the current
// output's name and line.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPOUTPUT_H
#define TMBR5_EXPOUTPUT_H

#include <libguile.h>

#include <cstddef>

// The run's temporary directory followed by "/tb-XXXXXX" (a mkstemp
// pattern); null until the directory is made. Never freed.
extern char *temp_file_pattern;
// Length of that directory's name with its slash; 0 until it is made.
extern size_t temp_tpl_dir_len;

// The file-and-line text of output-file-next-line: `fmt` applied to the
// current output's name and the number of the line after the next one
// written plus line_delta - 1 ("* temp file *" and 0 for a temporary
// output). A format that does not fit is a Scheme error.
SCM do_output_file_line(int line_delta, const char *fmt);

// Scheme procedures of this file (registered in expr.cpp).
SCM tb_scm_out_push_new(SCM new_file);
SCM tb_scm_out_push_add(SCM new_file);
SCM tb_scm_out_pop(SCM ret_contents);
SCM tb_scm_out_suspend(SCM susp_nm);
SCM tb_scm_out_resume(SCM susp_nm);
SCM tb_scm_out_emit_suspended(SCM susp_nm);
SCM tb_scm_out_switch(SCM new_file);
SCM tb_scm_out_move(SCM new_file);
SCM tb_scm_out_delete();
SCM tb_scm_out_name();
SCM tb_scm_out_depth();
SCM tb_scm_out_line();
SCM tb_scm_output_file_next_line(SCM num_or_str, SCM str);
SCM tb_scm_make_header_guard(SCM name);
SCM tb_scm_make_tmp_dir();
SCM tb_scm_tb_fprintf(SCM port, SCM fmt, SCM alist);

#endif
