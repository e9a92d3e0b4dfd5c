// SPDX-License-Identifier: MIT
// POSIX streams never translate line ends.
#include "binary_stdio.h"

namespace kvs {

void useBinaryStdio() {}

}  // namespace kvs
