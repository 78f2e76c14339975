// harvext: extract definitions from "/*=" ... "=*/" comments of source files
// and write them as a definitions file, or feed them to tembrel.
#include "hxinit.h"
#include "hxorder.h"
#include "hxout.h"
#include "hxrun.h"
#include "hxscan.h"
#include "opts.h"

int main(int argc, char **argv)
{
    optionProcess(&harvextOptions, argc, argv);
    validateOptions();
    output_plan_t plan = make_output_plan();

    // Every input is scanned and every block built before anything is
    // delivered, so a failing input leaves no partial definitions behind.
    for (const std::string &input : plan.op_inputs)
        processFile(input.c_str());
    order_blocks(found_blocks);
    if (found_blocks.empty())
        hx_exit(1);

    std::string text;
    if (plan.op_kind == OUT_FILE)
        output_file_header(plan, text);
    doPreamble(plan, text);
    printEntries(found_blocks, text);
    found_blocks.clear();

    if (index_text_grew())
        update_db();
    return deliver_output(plan, text);
}
