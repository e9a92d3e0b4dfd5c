// SPDX-License-Identifier: MIT
// A C++ program built against the installed library: the object layer, an
// exception thrown inside the library and caught here, the option set.
// Exits 0 when every step works.
#include <iostream>
#include <string>

#include "pairset.hpp"

namespace {

int failed(const char* step) {
    std::cout << "FAILED: " << step << '\n';
    return 1;
}

}  // namespace

int main() {
    {
        KVSet set;
        set.create();
        set.putInt(0x1001, 7);
        if (set.getInt(0x1001) != 7) return failed("get the int that was put");
        try {
            set.getInt(0x1002);
            return failed("a missing key throws");
        } catch (const KVSetException& e) {
            if (e.asString().empty()) return failed("the exception has a message");
        }
    }

    rynMakeCallOptionaArgs options;
    options.setLineDevice("sip:line1@pbx.example");
    try {
        options.validate();
    } catch (const KVSetException& e) {
        std::wcout << e.asString() << L'\n';
        return failed("the option set validates");
    }
    if (options.getLineDevice() != L"sip:line1@pbx.example") return failed("read the line device back");

    std::cout << "pairset " << PAIRSET_VERSION_STRING << " from C++: ok\n";
    return 0;
}
