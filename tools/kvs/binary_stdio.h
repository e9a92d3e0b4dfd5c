// SPDX-License-Identifier: MIT
// Standard input, output and error carry bytes unchanged: where the C
// library would translate line ends (Windows), they are switched to binary.
#pragma once

namespace kvs {

// Called once, before anything is read or written.
void useBinaryStdio();

}  // namespace kvs
