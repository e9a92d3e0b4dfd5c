// SPDX-License-Identifier: MIT
#include <pthread.h>

#include "small_stack.h"

namespace smallstack {
namespace {

// This adapts a pthread start routine back to the std::function, which runWithStack passes as a
// void pointer.
void* runWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

bool runWithStack(size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    // && skips pthread_create when the stack size is refused. The const_cast is needed because
    // pthread_create takes void*. The join below keeps work alive while the thread runs.
    const bool started = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                         pthread_create(&thread, &attributes, runWork, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
}

}  // namespace smallstack
