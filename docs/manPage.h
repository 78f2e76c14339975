// Pieces the man page generators share: each writes its page to standard
// output with the OPTIONS section made from the program's option table.
#ifndef DOCS_MANPAGE_H
#define DOCS_MANPAGE_H

#include <cstdio>
#include <span>
#include <string>

#include "carvex.h"

// The directories searched for rc files, in groff italics: "a, b and c".
inline std::string man_rc_dirs(const cx_options_t &opts)
{
    std::string list;
    for (std::size_t i = 0; i < opts.ox_rc_dirs.size(); ++i) {
        if (i != 0)
            list += i + 1 == opts.ox_rc_dirs.size() ? " and " : ", ";
        list += std::string("\\fI") + opts.ox_rc_dirs[i] + "\\fP";
    }
    return list;
}

// The OPTION PRESETS section: `intro` says which options may be preset,
// `example` is the long name of one in environment-variable form (WIDTH).
inline void man_presets(cx_options_t &opts, const char *intro, const char *example)
{
    std::printf(".SH \"OPTION PRESETS\"\n%s"
                "Configuration files named\n.I %s\nare read first, from each of these directories in turn:\n"
                "%s.\nA later setting replaces an earlier one.\n"
                "Then environment variables named\n.BR %s_ \\fINAME\\fP\n"
                "are read, where \\fINAME\\fP is the option's long name in upper case with\n"
                "each \"\\-\" written as \"_\" (for example\n.BR %s_%s ).\n"
                "Options on the command line come last and override both.\n"
                "A configuration file holds one option a line: its long name, then its\n"
                "argument after blanks, \"=\" or \":\"; a line starting with \"#\" is a comment.\n",
                intro, opts.ox_rc_name, man_rc_dirs(opts).c_str(), opts.pzPROGNAME, opts.pzPROGNAME,
                example);
}

// The whole page: head (a printf format taking the version), OPTIONS with
// the details, the presets (none for a program without them: null intro),
// tail. 0 when all was written and every detail
// found its option.
inline int man_page(cx_options_t &opts, const char *head, std::span<const cx_man_detail_t> details,
                    const char *presets_intro, const char *preset_example, const char *tail)
{
    std::printf(head, opts.ox_version);
    bool complete = optionEmitMan(&opts, stdout, details);
    if (presets_intro != nullptr)
        man_presets(opts, presets_intro, preset_example);
    std::fputs(tail, stdout);
    return complete && std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

#endif
