// SPDX-License-Identifier: MIT
#include "key_path.h"

#include <cstdlib>

#include "kvs_common.h"
#include "render.h"

namespace kvs {

// Each "/"-separated piece becomes one step, and a trailing "[N]" sets its element index. For
// example, "kRtcKey[1]/0x00001234" gives two steps: kRtcKey with element 1, then 0x00001234 with
// element -1. An empty piece, from empty text or a doubled or trailing "/", must still pass
// parseSymbol like any other step.
std::vector<KeyStep> parseKeyPath(const std::string& text) {
    std::vector<KeyStep> path;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('/', start);
        std::string step = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        KeyStep parsed;
        const size_t open = step.find('[');
        if (open != std::string::npos) {
            const std::string index = step.substr(open + 1);
            char* after = nullptr;
            const long value = std::strtol(index.c_str(), &after, 10);
            // The index must start with a digit, so strtol's leading blanks and signs are refused.
            // Exactly "]" must follow the number and the value must fit CTint. For example, "[01]"
            // gives 1, while "[-1]", "[ 1]", "[1]x" and "[]" all throw.
            if (index.empty() || index[0] < '0' || index[0] > '9' || std::string(after) != "]" || value > INT32_MAX) {
                throw Failure("key path " + text + ": bad element index in \"" + step + "\"");
            }
            parsed.element = static_cast<CTint>(value);
            // This drops "[N]" so that only the key text goes to parseSymbol.
            step.resize(open);
        }
        if (!parseSymbol(step, parsed.key)) throw Failure("key path " + text + ": \"" + step + "\" is no key");
        path.push_back(parsed);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return path;
}

// On any status but OK, code is left as it was and false comes back.
bool typeOfKey(CTkvs_ct kvs, CTsymbol key, KvsType& code) {
    CTint type = 0;
    CTerror error = CT_errorNone;
    if (CTkvs_GetType(kvs, key, &type, &error) != CT_statusOK) return false;
    code = static_cast<KvsType>(type);
    return true;
}

// The ", a set" or ", a set array" suffix is added only when the library knows the type code.
std::string stepMet(CTsymbol key, KvsType code) {
    std::string met = keyLabel(key) + " is a " + typeName(code);
    PAIRSET_TypeInfo info;
    if (PAIRSET_GetTypeInfo(code, &info)) {
        if (info.kind == PAIRSET_KindNestedSet) met += ", a set";
        if (info.kind == PAIRSET_KindSetArray) met += ", a set array";
    }
    return met;
}

// why is appended as it stands, so it carries its own ", " or ": ".
Failure pathMismatch(const std::string& text, CTsymbol key, KvsType code, const std::string& why) {
    return Failure("key path " + text + ": " + stepMet(key, code) + why, kExitNo);
}

// Only the steps before the last are followed, so a path of zero or one step returns top itself.
// The handle returned is read out of its holder's pair.
CTkvs_ct resolveParent(CTkvs_ct top, const std::vector<KeyStep>& path, const std::string& text) {
    CTkvs_ct current = top;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const KeyStep& step = path[i];
        KvsType code = VT_Int;
        if (!typeOfKey(current, step.key, code)) throw Failure("key path " + text + ": no key " + hex32(step.key), kExitNo);
        ValueView view;
        view.fetch(current, step.key, code);
        // A nested set is entered only without an index, and a set array only with one. Every
        // other combination throws with exit 1.
        if (view.kind() == ValueKind::NestedSet && step.element < 0) {
            current = view.set(0);
        } else if (view.kind() == ValueKind::SetArray && step.element >= 0) {
            // A null element counts as missing, just like an index past the end. For example, with
            // count 2, "[2]" throws.
            if (step.element >= view.count() || view.set(step.element) == 0) {
                throw Failure("key path " + text + ": " + keyLabel(step.key) + " has no set at [" +
                                  std::to_string(step.element) + "]",
                              kExitNo);
            }
            current = view.set(step.element);
        } else if (view.kind() == ValueKind::NestedSet) {
            throw pathMismatch(text, step.key, code, ", not a set array: give no index");
        } else if (view.kind() == ValueKind::SetArray) {
            throw pathMismatch(text, step.key, code, ": give an element index");
        } else {
            throw pathMismatch(text, step.key, code, ", not a set");
        }
    }
    return current;
}

}  // namespace kvs
