// Invocation frames and the FOR loop states on them. Every invocation and
// included template runs in a frame of its own; a frame keeps the jump
// pending on it and the states of its running loops.
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_FRAMES_H
#define TMBR5_FRAMES_H

// A jump pending on an invocation frame. BREAK and CONTINUE are consumed by
// the FOR loop, RETURN by the invocation runner; gen_block stops while one
// is pending.
enum loop_jmp_type_t {
    LOOP_JMP_OKAY = 0,
    LOOP_JMP_NEXT = 1,    // CONTINUE
    LOOP_JMP_BREAK = 2,
    LOOP_JMP_RETURN = 3
};

typedef struct for_state for_state_t;

struct ivk_info_t {
    ivk_info_t *ii_prev;   // calling frame; null for the root
    int ii_depth;          // root 0
    loop_jmp_type_t ii_jump;
    int ii_for_depth;      // active FOR loops of this frame
    int ii_for_alloc;
    for_state_t *ii_for_data;
};

extern ivk_info_t root_ivk_info;
extern ivk_info_t *curr_ivk_info;

// ------------------------------------------------------------ loop states

// for_from and for_to before the FOR's expression sets them.
constexpr int FOR_NOT_SET = 0x7BAD0BAD;

// One active loop. The states of a frame live in its ii_for_data array,
// which may move when it grows: never keep a pointer to a state across a
// loop body, fetch it again by depth.
struct for_state {
    int for_loading;    // the FOR's own expression is being evaluated
    int for_from;       // FOR_NOT_SET or the first index
    int for_to;         // FOR_NOT_SET or the last index
    int for_by;         // 0: next index that has a value; < 0: counting down
    int for_index;
    char *for_sep_str;  // heap, freed with the state; null for none
    const char *for_name;
    int for_islast;
    int for_isfirst;
    int for_not_found;  // the current index has no value
};

// Push a cleared loop state on the current frame (first iteration set) and
// return it; free_for_context pops the innermost one, or with `everything`
// all of them, releasing their separators.
//
// RETURN need not release the frame's states: every running FOR pops its
// own as the jump travels up, and an exception does the same on its way.
for_state_t *new_for_context();
void free_for_context(int everything);

// The same on a given frame: push a cleared state, pop the innermost one
// or, with `everything`, all of them.
for_state_t *push_loop_state(ivk_info_t *frame);
void pop_loop_states(ivk_info_t *frame, bool everything);

// The innermost loop of the current frame, or null.
for_state_t *curr_for_state();

#endif
