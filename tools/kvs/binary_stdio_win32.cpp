// SPDX-License-Identifier: MIT
// The C run-time opens standard input and output in text mode, which turns
// CR LF into LF on reading and LF into CR LF on writing, and takes byte 0x1A
// for the end of input: images would lose or gain bytes. Messages on
// standard error end their lines as everything else kvs prints does.
#include "binary_stdio.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace kvs {

void useBinaryStdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace kvs
