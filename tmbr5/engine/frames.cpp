// Invocation frames and the loop states on them.
#include "engine/frames.h"

#include <cstdlib>

#include "run/tembrel.h"

// Keeps the loop states of an invocation frame as a growable stack, with the current frame
// starting out as the static root. Pushing may move the array, and popping the last state frees
// it, so pointers to states are short-lived. The context functions apply the same operations to
// the current frame.
ivk_info_t root_ivk_info = {nullptr, 0, LOOP_JMP_OKAY, 0, 0, nullptr};
ivk_info_t *curr_ivk_info = &root_ivk_info;

namespace {

constexpr int FOR_ALLOC_STEP = 5;

void release_states(ivk_info_t *frame)
{
    std::free(frame->ii_for_data);
    frame->ii_for_data = nullptr;
    frame->ii_for_depth = 0;
    frame->ii_for_alloc = 0;
}

}  // namespace

for_state_t *push_loop_state(ivk_info_t *frame)
{
    // Full, or still without an array: capacity goes 0, 5, 10 and so on.
    if (frame->ii_for_depth == frame->ii_for_alloc) {
        frame->ii_for_alloc += FOR_ALLOC_STEP;
        frame->ii_for_data = static_cast<for_state_t *>(
            cx_realloc(frame->ii_for_data, sizeof(for_state_t) * frame->ii_for_alloc));
    }
    for_state_t *st = frame->ii_for_data + frame->ii_for_depth++;
    *st = for_state_t{};
    st->for_isfirst = 1;
    return st;
}

void pop_loop_states(ivk_info_t *frame, bool everything)
{
    if (frame->ii_for_depth == 0)
        return;
    int keep = everything ? 0 : frame->ii_for_depth - 1;
    // Separators belong to their states and are freed from the innermost outwards.
    while (frame->ii_for_depth > keep)
        std::free(frame->ii_for_data[--frame->ii_for_depth].for_sep_str);
    if (frame->ii_for_depth == 0)
        release_states(frame);
}

for_state_t *new_for_context() { return push_loop_state(curr_ivk_info); }

void free_for_context(int everything) { pop_loop_states(curr_ivk_info, everything != 0); }

for_state_t *curr_for_state()
{
    ivk_info_t *frame = curr_ivk_info;
    return frame->ii_for_depth > 0 ? frame->ii_for_data + frame->ii_for_depth - 1 : nullptr;
}
