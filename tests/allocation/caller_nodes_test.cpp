// SPDX-License-Identifier: MIT
// delete_node gives a caller's node back to the C heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "failing_heap.h"
#include "pairset.h"

namespace {

struct CallerNode {
    CTsymbol key;
    int32_t type;
    int32_t count;
    void* value;
    CallerNode* prev;
    CallerNode* next;
};

TEST(CallerNodes, DeletingEveryNodeLeavesNoHeapBehind) {
    constexpr int kNodes = 10000;
    const long long before = allocation_test::heapInUse();
    CallerNode* first = nullptr;
    CallerNode* last = nullptr;
    for (int i = 0; i < kNodes; ++i) {
        auto* node = static_cast<CallerNode*>(std::calloc(1, sizeof(CallerNode)));
        ASSERT_NE(node, nullptr);
        node->key = static_cast<CTsymbol>(i + 1);
        node->prev = last;
        if (last != nullptr) last->next = node;
        if (first == nullptr) first = node;
        last = node;
    }
    EXPECT_GE(allocation_test::heapInUse() - before, kNodes * static_cast<long long>(sizeof(CallerNode)));
    int deleted = 0;
    for (KvsPair* node = reinterpret_cast<KvsPair*>(first); node != nullptr; ++deleted) node = delete_node(node);
    EXPECT_EQ(deleted, kNodes);
    EXPECT_EQ(allocation_test::heapInUse(), before);
}

}  // namespace
