// SPDX-License-Identifier: MIT
#include <new>

#include "pairset.hpp"

namespace {

const wchar_t* actionText(KVSetException::Action action) {
    switch (action) {
        case KVSetException::CREATE: return L"CREATE";
        case KVSetException::SET: return L"SET";
        case KVSetException::GET: return L"GET";
        case KVSetException::DESTROY: return L"DESTROY";
        case KVSetException::COPY: return L"COPY";
        case KVSetException::READ: return L"READ";
        case KVSetException::WRITE: return L"WRITE";
    }
    return L"UNKNOWN";
}

}  // namespace

KVSetException::KVSetException(Action action, unsigned int key, unsigned int error)
    : CxS100Exception(static_cast<int>(error), std::wstring(), std::wstring(), std::wstring()) {
    // Out of memory, the exception still goes out with its code, which is
    // what callers act on: only the texts of its message are missing.
    try {
        with(std::wstring(actionText(action)));
        // The key's plain S.100 name, not this class's template for it.
        with(CxS100Exception::convertCodeToString(static_cast<int>(key)));
    } catch (const std::bad_alloc&) {
    }
}

std::wstring KVSetException::convertCodeToString(int code) const {
    return L"Unable to $1 $2 - " + CxS100Exception::convertCodeToString(code);
}

CxException* KVSetException::clone() const {
    auto* copy = new KVSetException();
    copy->deepCopy(*this);
    return copy;
}
