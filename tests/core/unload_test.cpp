// SPDX-License-Identifier: MIT
// The shipped library loaded and unloaded again and again, as a host that
// loads it for a task does: an unload gives back everything the handle
// registry took while the library was loaded (the sanitizer build's leak
// check sees the rest). The program does not link the library itself, or
// the unload would not happen.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>

#include "pairset.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's heap, which mallinfo does not see.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

long long heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

// The declaration gives only the type: the program must not link the
// function itself.
template <typename Function>
Function* resolve(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}
#define PAIRSET_RESOLVE(library, name) resolve<decltype(name)>(library, #name)

// One load: sets created, nested, destroyed, none left alive at the unload.
void loadUseAndUnload() {
    void* library = dlopen(PAIRSET_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto create = PAIRSET_RESOLVE(library, CTkvs_Create);
    const auto destroy = PAIRSET_RESOLVE(library, CTkvs_Destroy);
    const auto putInt = PAIRSET_RESOLVE(library, CTkvs_PutInt);
    const auto putKvs = PAIRSET_RESOLVE(library, CTkvs_PutKVS);
    const auto live = PAIRSET_RESOLVE(library, RYNkvs_GetNumKVS);
    ASSERT_TRUE(create && destroy && putInt && putKvs && live);
    CTerror error = CT_errorNone;
    CTkvs_ct outer = 0;
    CTkvs_ct inner = 0;
    ASSERT_EQ(create(&outer, &error), CT_statusOK);
    ASSERT_EQ(create(&inner, &error), CT_statusOK);
    EXPECT_EQ(putInt(inner, 0x00A10001, 5, &error), CT_statusOK);
    EXPECT_EQ(putKvs(outer, 0x00A10002, inner, &error), CT_statusOK);
    EXPECT_EQ(destroy(inner, &error), CT_statusOK);
    EXPECT_EQ(destroy(outer, &error), CT_statusOK);
    EXPECT_EQ(live(), 0);
    ASSERT_EQ(dlclose(library), 0);
    // Still mapped would mean its statics never ended: nothing measured.
    void* again = dlopen(PAIRSET_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(again, nullptr) << "the library stayed loaded";
    if (again != nullptr) dlclose(again);
}

TEST(Unload, GivesBackWhatTheRegistryTook) {
    // The first load leaves the C++ run-time's and the loader's own blocks.
    loadUseAndUnload();
    if (::testing::Test::HasFailure()) return;
    constexpr int kCycles = 40;
    const long long before = heapInUse();
    for (int i = 0; i < kCycles && !::testing::Test::HasFailure(); ++i) loadUseAndUnload();
    // A table's node alone is tens of kilobytes.
    EXPECT_LT(heapInUse() - before, kCycles * 512LL) << "bytes kept after " << kCycles << " unloads";
}

}  // namespace
