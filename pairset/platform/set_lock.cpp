// SPDX-License-Identifier: MIT
#include <thread>

#include "platform.h"

namespace pairset::platform {

// A holder usually leaves within a few hundred instructions: a short spin
// catches that without a trip through the scheduler; after it the waiter
// gives its processor away between tries, so that a holder that was
// preempted, or a long clear, runs on.
void waitForSetLock(SetLock& lock) {
    constexpr int kSpins = 64;
    for (int tries = 0;; ++tries) {
        uint32_t free = 0;
        if (lock.taken.load(std::memory_order_relaxed) == 0 &&
            lock.taken.compare_exchange_weak(free, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
            return;
        }
        if (tries >= kSpins) std::this_thread::yield();
    }
}

}  // namespace pairset::platform
