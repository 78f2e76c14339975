/*
 * Stores text in the options object and returns its characters.
 */
#include "carvex.h"

#include <utility>

const char *cx_keep_text(cx_options_t *opts, std::string text)
{
    opts->ox_texts.push_back(std::move(text));
    return opts->ox_texts.back().c_str();
}
