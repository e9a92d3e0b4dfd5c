// SPDX-License-Identifier: MIT
// delete_node gives a caller's node back to the C heap.
#include <gtest/gtest.h>

#include "../core/caller_nodes.h"
#include "failing_heap.h"

namespace {

// Builds a list, checks that it grew the heap by at least the size of its nodes, then frees it
// node by node and expects the heap back at its starting amount.
TEST(CallerNodes, DeletingEveryNodeLeavesNoHeapBehind) {
    constexpr int kNodes = 10000;
    const long long before = allocation_test::heapInUse();
    callertest::CallerNode* node = callertest::makeCallerList(kNodes, nullptr);
    ASSERT_NE(node, nullptr);
    // The cast makes the product a signed long long, the same type as the heap difference it is
    // compared with.
    EXPECT_GE(allocation_test::heapInUse() - before, kNodes * static_cast<long long>(sizeof *node));
    int deleted = 0;
    // deleteNode returns the next node, and null after the last one, so the loop counts every node
    // it deletes.
    for (; node != nullptr; ++deleted) node = callertest::deleteNode(node);
    EXPECT_EQ(deleted, kNodes);
    EXPECT_EQ(allocation_test::heapInUse(), before);
}

}  // namespace
