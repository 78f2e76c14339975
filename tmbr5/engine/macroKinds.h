// The macro kinds: for every function code its handler (runs the macro),
// its loader (stores it while the template is parsed) and its unloader,
// with the procedures of each kind declared by the file that builds it.
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_MACROKINDS_H
#define TMBR5_MACROKINDS_H

#include <array>

#include "template/functions.h"

typedef macro_t *(hdlr_proc_t)(templ_t *tpl, macro_t *mac);
typedef hdlr_proc_t *hdlr_proc_p_t;

extern const std::array<hdlr_proc_p_t, FUNC_CT> macro_handlers;  // handlers
extern const load_proc_table_t base_load_table;              // loaders
extern const unload_proc_table_t unload_procs;

// ------------------------------------------------ handlers of this file

hdlr_proc_t mFunc_Text;
// On its first run an unknown name becomes, for good, either an invocation
// of the named template of that name (md_code FTYP_DEFINE, md_pvt the
// template; the FTYP_DEFINE handler then finds the argument text in
// md_txt_off not yet parsed, md_res 0) or an expression on the definition
// of that name (md_code FTYP_EXPR, md_res the kind of its text).
hdlr_proc_t mFunc_Unknown;
hdlr_proc_t mFunc_Bogus;

// ------------------------ procedures of the other macro kinds, by file

// funcEval.cpp
load_proc_t mLoad_Expr;
hdlr_proc_t mFunc_Expr;
// Drops what was prepared for the texts of the template the macro belongs to.
unload_proc_t mUnload_Expr;
// funcFor.cpp
load_proc_t mLoad_For;
hdlr_proc_t mFunc_For;
unload_proc_t mUnload_For;  // releases the FOR ... IN list
// funcIf.cpp
load_proc_t mLoad_If;
load_proc_t mLoad_Elif;
load_proc_t mLoad_Else;
load_proc_t mLoad_While;
hdlr_proc_t mFunc_If;
hdlr_proc_t mFunc_While;
// funcCase.cpp
load_proc_t mLoad_Case;
load_proc_t mLoad_Select;
hdlr_proc_t mFunc_Case;
unload_proc_t mUnload_Select;
// funcDef.cpp
load_proc_t mLoad_Define;
load_proc_t mLoad_Debug;
load_proc_t mLoad_Leave;
hdlr_proc_t mFunc_Define;
hdlr_proc_t mFunc_Invoke;
hdlr_proc_t mFunc_Include;
hdlr_proc_t mFunc_Debug;
hdlr_proc_t mFunc_Break;
hdlr_proc_t mFunc_Return;
unload_proc_t mUnload_Define;

#endif
