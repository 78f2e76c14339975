// The sources of the current position, in the order they are asked.
#include "run/position.h"

namespace {

tb_template_position_source_t *template_source = nullptr;
tb_position_source_t *evaluation_source = nullptr;
tb_position_source_t *definitions_source = nullptr;

}  // namespace

void set_template_position_source(tb_template_position_source_t *source) { template_source = source; }
void set_evaluation_position_source(tb_position_source_t *source) { evaluation_source = source; }
void set_definitions_position_source(tb_position_source_t *source) { definitions_source = source; }

bool tb_template_position(tb_template_position_t *pos)
{
    return template_source != nullptr && template_source(pos);
}

tb_source_position_t tb_current_position()
{
    tb_template_position_t tpl;
    if (tb_template_position(&tpl) && tpl.has_macro)
        return {tpl.file, tpl.line};
    tb_source_position_t pos;
    if (evaluation_source != nullptr && evaluation_source(&pos))
        return pos;
    if (definitions_source != nullptr && definitions_source(&pos))
        return pos;
    return {"(none)", 0};
}
