/* SPDX-License-Identifier: MIT */
// Runs test code on a thread with a stack of a chosen size: std::thread
// cannot choose one, and a 32-bit Windows thread gets only 1 MB by default.
#ifndef PAIRSET_TESTS_SMALL_STACK_H
#define PAIRSET_TESTS_SMALL_STACK_H

#include <cstddef>
#include <functional>

namespace smallstack {

constexpr size_t kOneMegabyte = size_t{1} << 20;

// Runs work on a new thread whose stack is bytes large and waits for it to
// end. False when no such thread could be started.
bool runWithStack(size_t bytes, const std::function<void()>& work);

}  // namespace smallstack

#endif
