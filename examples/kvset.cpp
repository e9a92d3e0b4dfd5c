// SPDX-License-Identifier: MIT
// The object layer: KVSet owns (or borrows) one set and turns every failing
// call into a thrown KVSetException naming the action, the key and the
// error; its pairs in a range-for, its memory image, and the handle trap.
#include <iostream>
#include <string>
#include <vector>

#include "pairset.hpp"

namespace {

constexpr unsigned int kRetriesKey = 0x00001002;
constexpr unsigned int kCallerKey = 0x00001001;
constexpr unsigned int kMissingKey = 0x00009999;

// The library's messages are ASCII; print them on the narrow stream.
std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

}  // namespace

int main() {
    try {
        KVSet call;
        call.create();                           // the object owns the new set
        call.putInt(kRetriesKey, 3);
        call.putString(kCallerKey, std::wstring(L"+49 30 1234567"));
        call.write("call.kvs");

        // read() replaces the set the object holds, so it needs one to
        // replace: create() first, or read() throws before it opens the file.
        KVSet copy;
        copy.create();
        copy.read("call.kvs");
        std::cout << "retries: " << copy.getInt(kRetriesKey) << '\n';
        std::cout << "caller:  " << narrow(copy.getString(kCallerKey)) << '\n';

        // A copy-constructed KVSet is a deep copy: changing it leaves the
        // original alone.
        KVSet changed(copy);
        changed.putInt(kRetriesKey, 5);
        std::cout << "copy " << changed.getInt(kRetriesKey) << ", original " << copy.getInt(kRetriesKey) << '\n';

        // Every pair in order: its key, type and count; the value through
        // the typed get of its type.
        for (const KVSetPair& pair : copy) {
            std::cout << "pair 0x" << std::hex << pair.key() << std::dec << ": type " << pair.type();
            if (pair.type() == VT_Int) std::cout << ", int " << pair.set().getInt(pair.key());
            std::cout << '\n';
        }

        // The memory image as one block of bytes, read back as it is.
        const std::vector<CTbyte> block = copy.writeToMemory();
        KVSet fromMemory;
        fromMemory.create();
        fromMemory.readFromMemory(block);
        std::cout << "memory image: " << block.size() << " bytes, caller " << narrow(fromMemory.getString(kCallerKey))
                  << '\n';

        // A get of a key that is not there throws like any other failure.
        try {
            copy.getInt(kMissingKey);
        } catch (const KVSetException& e) {
            std::cout << "missing key: " << narrow(e.asString()) << '\n';
        }

        // The trap: read() on an object that holds no set.
        try {
            KVSet empty;
            empty.read("call.kvs");
        } catch (const KVSetException& e) {
            std::cout << "read without create: " << narrow(e.asString()) << '\n';
        }

        // Handing the handle to C code: the const conversion keeps ownership
        // (the non-const one would give it up, and the set would outlive us).
        const KVSet& view = copy;
        CTerror error = 0;
        std::cout << "pairs seen from C: " << RYNkvs_GetNumPairs(static_cast<unsigned long>(view)) << '\n';
        CTint retries = 0;
        CTkvs_GetInt(static_cast<CTkvs_ct>(static_cast<unsigned long>(view)), kRetriesKey, &retries, &error);
        std::cout << "retries seen from C: " << retries << '\n';

        // The other conversion: a non-const KVSet where a handle is expected
        // gives its set away, silently. The set outlives the object.
        unsigned long given = 0;
        {
            KVSet lent;
            lent.create();
            given = lent;  // non-const: lent no longer owns its set
        }
        const bool alive = ValidateKVS(static_cast<CTkvs_ct>(given)) == CT_errorNone;
        std::cout << "given away, still alive: " << (alive ? "yes" : "no") << '\n';
        CTkvs_Destroy(static_cast<CTkvs_ct>(given), &error);  // ours to destroy now
    } catch (const KVSetException& e) {
        std::cout << "failed: " << narrow(e.asString()) << '\n';
        return 1;
    }
    // Every object above destroyed the set it owned.
    std::cout << "live sets left: " << RYNkvs_GetNumKVS() << '\n';
    return 0;
}
