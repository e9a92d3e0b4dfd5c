/* SPDX-License-Identifier: MIT */
/* Preloaded into a program (LD_PRELOAD) to make its heap run out: with
 * FAIL_ALLOCATION_FROM=N in the environment, the Nth block the process asks
 * for and every later one fail, counted from the moment this is loaded.
 * malloc, calloc, realloc and the aligned forms all count; operator new
 * comes through malloc. glibc only: the real allocator is reached through
 * its __libc_ names, which need no dlsym (dlsym itself allocates). */
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);

static unsigned long failFrom; /* 0: nothing fails */
static unsigned long asked;

__attribute__((constructor)) static void start(void) {
    const char *from = getenv("FAIL_ALLOCATION_FROM");
    if (from != NULL) failFrom = strtoul(from, NULL, 10);
}

static int refused(void) {
    if (failFrom == 0) return 0;
    return ++asked >= failFrom;
}

void *malloc(size_t size) {
    if (refused()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    if (refused()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void *realloc(void *block, size_t size) {
    if (size != 0 && refused()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(block, size);
}

void *memalign(size_t alignment, size_t size) {
    if (refused()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void **block, size_t alignment, size_t size) {
    void *taken = memalign(alignment, size);
    if (taken == NULL) return ENOMEM;
    *block = taken;
    return 0;
}
