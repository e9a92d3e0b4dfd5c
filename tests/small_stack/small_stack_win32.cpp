// SPDX-License-Identifier: MIT
#include <windows.h>

#include "small_stack.h"

namespace smallstack {
namespace {

DWORD WINAPI runWork(LPVOID work) {
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}

}  // namespace

bool runWithStack(size_t bytes, const std::function<void()>& work) {
    // A reservation of exactly bytes, as the default 1 MB of a thread is.
    HANDLE thread = CreateThread(nullptr, bytes, runWork, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

}  // namespace smallstack
