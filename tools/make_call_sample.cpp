// SPDX-License-Identifier: MIT
// Writes the image of a make-call option set with its options set, through
// the object layer: what `kvs show` and `kvs json` show in the README.
#include <cstdio>
#include <iostream>

#include "pairset.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-call-sample OUT\n");
        return 2;
    }
    try {
        rynMakeCallOptionaArgs options;
        options.setLineDevice("sip:line1@pbx.example");
        options.setOutboundProxy("sip:proxy.example:5060");
        options.setCallingNumber("+49 30 1234567");
        options.setAuthUserName(L"alice");
        options.setAuthPassword("s3cret");
        options.setPassertID("sip:alice@pbx.example");
        options.setOutboundOfferMedia(0x18C0706D, 0, 0, 1);
        options.setCPA(0x0546106D, 80);
        options.validate();
        KVSet set(static_cast<unsigned long>(options), false);  // borrows the main set
        set.write(argv[1]);
    } catch (const KVSetException& e) {
        std::wcerr << e.asString() << L'\n';
        return 1;
    }
    return 0;
}
