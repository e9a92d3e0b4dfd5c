// SPDX-License-Identifier: MIT
// A caller's own list of nodes, laid out as delete_node reads them: key,
// type, count, value, prev, next, with natural alignment, each from calloc.
#ifndef PAIRSET_TESTS_CALLER_NODES_H
#define PAIRSET_TESTS_CALLER_NODES_H

#include <cstdint>
#include <cstdlib>

#include "pairset.h"

namespace callertest {

struct CallerNode {
    CTsymbol key;
    int32_t type;
    int32_t count;
    void* value;
    CallerNode* prev;
    CallerNode* next;
};

// Nodes with keys 1..n, linked in order, each holding value; the first, or
// nullptr when a calloc failed (the nodes made so far are then freed).
inline CallerNode* makeCallerList(int n, void* value) {
    CallerNode* first = nullptr;
    CallerNode* last = nullptr;
    for (int i = 0; i < n; ++i) {
        auto* node = static_cast<CallerNode*>(std::calloc(1, sizeof(CallerNode)));
        if (node == nullptr) {
            while (first != nullptr) {
                CallerNode* next = first->next;
                std::free(first);
                first = next;
            }
            return nullptr;
        }
        node->key = static_cast<CTsymbol>(i + 1);
        node->value = value;
        node->prev = last;
        if (last != nullptr) last->next = node;
        if (first == nullptr) first = node;
        last = node;
    }
    return first;
}

inline CallerNode* deleteNode(CallerNode* node) {
    return reinterpret_cast<CallerNode*>(delete_node(reinterpret_cast<KvsPair*>(node)));
}

}  // namespace callertest

#endif
