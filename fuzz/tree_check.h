// What the fuzz harnesses of the definitions readers check: the tree
// invariants every reader of the tree relies on. A broken one traps.
#ifndef FUZZ_TREE_CHECK_H
#define FUZZ_TREE_CHECK_H

#include <cstdint>
#include <cstring>

#include "defs/defLoad.h"

// Walks the tree recursively: the outer loop follows de_next across entries, the inner one follows
// de_twin across same-named entries, and block values descend one level deeper.
inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

inline void check_list(const def_ent_t *list, int depth)
{
    check(depth < 100000);
    for (const def_ent_t *head = list; head != nullptr; head = head->de_next) {
        // Later twins are reached through de_twin alone, so an entry with a predecessor must not
        // appear here.
        check(head->de_ptwin == nullptr);
        const def_ent_t *last = head;
        for (const def_ent_t *de = head; de != nullptr; de = de->de_twin) {
            check(std::strcmp(de->de_name, head->de_name) == 0);
            check(de->de_index != NO_INDEX);
            if (de != head)
                check(de->de_next == nullptr && de->de_etwin == nullptr);
            // Indexes strictly rise but may have gaps: 0 then 2 passes, 2 then 2 traps.
            if (de->de_twin != nullptr)
                check(de->de_twin->de_ptwin == de && de->de_twin->de_index > de->de_index);
            if (de->de_type == VALTYP_TEXT)
                check(std::strlen(de->de_val.dvu_text) < SIZE_MAX);
            else if (de->de_type == VALTYP_BLOCK)
                check_list(de->de_val.dvu_entry, depth + 1);
            else
                check(false);
            last = de;
        }
        // A null de_etwin is accepted only for a head without twins, where last is still head.
        check((head->de_etwin != nullptr ? head->de_etwin : head) == last);
    }
}

#endif
