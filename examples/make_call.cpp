// SPDX-License-Identifier: MIT
// The make-call option set: the optional arguments of an outbound call,
// filled, validated and handed on as one set handle.
#include <iostream>
#include <string>

#include "pairset.hpp"

namespace {

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Stands in for the platform's call-placing code, which takes the handle of
// the option set's main set (and neither keeps nor destroys it).
void placeCall(unsigned long options) {
    KVSet set(options, false);  // borrows: the option set keeps owning it
    std::cout << "placing a call with " << RYNkvs_GetNumPairs(static_cast<CTkvs_ct>(options)) << " options, line "
              << narrow(set.getString(rynMakeCallOptionaArgs::kLineDeviceKey)) << '\n';
}

}  // namespace

int main() {
    rynMakeCallOptionaArgs options;                      // defaults: masks, CPA, media, RTC
    options.setLineDevice("sip:line1@pbx.example");
    options.setAuthUserName(L"alice");                   // std::wstring or 16-bit text
    options.setAuthPassword("s3cret");                   // display() shows it as ********
    options.setOutboundOfferMedia(0x18C0706D, 0, 0, 1);  // one offered medium
    options.setCPA(0x0546106D, 80);                      // checked against its range by validate()
    try {
        options.validate();
        placeCall(options);                              // takes the main set's handle (unsigned long)
    } catch (const KVSetException& e) {                  // "Unable to SET <key> - <error>: <reason>"
        std::cout << narrow(e.asString()) << '\n';
        return 1;
    }

    // What validate() refuses: a CPA value beyond its range, masks that
    // contradict each other. Setters check what they can at once.
    rynMakeCallOptionaArgs bad;
    bad.setCPA(0x0546106D, 97);
    try {
        bad.validate();
    } catch (const KVSetException& e) {
        std::cout << "refused: " << narrow(e.asString()) << '\n';
    }
    bad.setCPA(0x0546106D, 64);
    bad.setDisconnectMask(0x0206206D);  // set in the default connect mask too
    try {
        bad.validate();
    } catch (const KVSetException& e) {
        std::cout << "refused: " << narrow(e.asString()) << '\n';
    }
    try {
        bad.setOutboundAcceptMedia(0x0706206D, 0, 0, 1);  // may be offered, not accepted
    } catch (const KVSetException& e) {
        std::cout << "refused: " << narrow(e.asString()) << '\n';
    }

    unsigned int* media = nullptr;
    int count = 0;
    options.getOutbondOfferMedia(&media, &count);  // sic: the exported name
    std::cout << "offered media: " << count << " (0x" << std::hex << media[0] << std::dec << ")\n";
    std::cout << "CPA 0x0546106D: " << options.getCPA(0x0546106D) << '\n';
    return 0;
}
