// SPDX-License-Identifier: MIT
// The exported typed puts and gets: each is one call into the generic engine
// with its type code. Two names on one line are two entry points of one
// operation.
#include "typed_values.h"

using pairset::core::getValue;
using pairset::core::putValue;

// The put copies elementWidth bytes from its by-value parameter with a count of 1. The get passes
// no count pointer, since a scalar reports none, and answers CT_errorKeyAbsent with a warning
// unless a pair of exactly this type code holds key.
#define PAIRSET_SCALAR(Name, Type, Code)                                                             \
    PAIRSET_API CTstatus CTkvs_Put##Name(CTkvs_ct kvs, CTsymbol key, Type value, CTerror* error) {   \
        return putValue(kvs, key, Code, &value, 1, error);                                            \
    }                                                                                                 \
    PAIRSET_API CTstatus CTkvs_Get##Name(CTkvs_ct kvs, CTsymbol key, Type* value, CTerror* error) {  \
        return getValue(kvs, key, Code, value, nullptr, error);                                       \
    }

// A negative count, or one whose bytes pass 32 bits, is answered with CT_errorNoMemory and a
// warning. A type that refuses empty values fails on null values or a count of 0 with
// CT_errorBadArgument.
#define PAIRSET_ARRAY_PUT(Name, Type, Code)                                                                        \
    PAIRSET_API CTstatus CTkvs_Put##Name(CTkvs_ct kvs, CTsymbol key, const Type* values, CTint count,             \
                                         CTerror* error) {                                                         \
        return putValue(kvs, key, Code, values, count, error);                                                     \
    }

// values receives the pair's own buffer and count, not a copy.
#define PAIRSET_ARRAY_GET(Name, Type, Code)                                                                           \
    PAIRSET_API CTstatus CTkvs_Get##Name(CTkvs_ct kvs, CTsymbol key, Type** values, CTint* count, CTerror* error) { \
        return getValue(kvs, key, Code, values, count, error);                                                       \
    }

#define PAIRSET_ARRAY(Name, Type, Code) PAIRSET_ARRAY_PUT(Name, Type, Code) PAIRSET_ARRAY_GET(Name, Type, Code)

extern "C" {

PAIRSET_SCALAR(Bool, CTbool, VT_Bool)
PAIRSET_SCALAR(Conference, CTconf_ct, VT_Conference)
PAIRSET_SCALAR(Group, CTgrp_ct, VT_Group)
PAIRSET_SCALAR(Int, CTint, VT_Int)
PAIRSET_SCALAR(Mode, CTmode, VT_Mode)
PAIRSET_SCALAR(Session, CTses_ct, VT_Session)
PAIRSET_SCALAR(Service, CTsrv_ct, VT_Service)
PAIRSET_SCALAR(Status, CTstatus, VT_Status)
PAIRSET_SCALAR(Symbol, CTsymbol, VT_Symbol)
PAIRSET_SCALAR(Error, CTerror, VT_Symbol)  // an error is kept as a symbol
PAIRSET_SCALAR(Time, CTtime, VT_Time)
PAIRSET_SCALAR(Uint, CTuint, VT_Uint)
PAIRSET_SCALAR(Stream, CTstream_ct, VT_Stream)
PAIRSET_SCALAR(Char, CTchar, VT_Char)
PAIRSET_SCALAR(Connection, CTconn_ct, VT_Connection)

PAIRSET_API CTstatus CTkvs_PutIrange(CTkvs_ct kvs, CTsymbol key, CTint lower, CTint upper, CTerror* error) {
    // The count 2 only passes the empty-value check: the range path stores elementWidth bytes from
    // range and always records 2.
    const CTirange range{lower, upper};
    return putValue(kvs, key, VT_Irange, &range, 2, error);
}
PAIRSET_API CTstatus CTkvs_PutIRange(CTkvs_ct kvs, CTsymbol key, CTint lower, CTint upper, CTerror* error) {
    return CTkvs_PutIrange(kvs, key, lower, upper, error);
}
PAIRSET_API CTstatus CTkvs_GetIrange(CTkvs_ct kvs, CTsymbol key, CTirange* value, CTerror* error) {
    return getValue(kvs, key, VT_Irange, value, nullptr, error);
}
PAIRSET_API CTstatus CTkvs_GetIRange(CTkvs_ct kvs, CTsymbol key, CTirange* value, CTerror* error) {
    return CTkvs_GetIrange(kvs, key, value, error);
}

// source is deep-copied into a new registered set whose handle the pair holds, so later changes to
// source do not reach it. A source that names no valid set fails with CT_errorBadKVS.
PAIRSET_API CTstatus CTkvs_PutKVS(CTkvs_ct kvs, CTsymbol key, CTkvs_ct source, CTerror* error) {
    return putValue(kvs, key, VT_Kvs, &source, 1, error);
}
// The stored handle is written only if it still validates; otherwise 0 is written and the
// validation error is returned with a failure.
PAIRSET_API CTstatus CTkvs_GetKVS(CTkvs_ct kvs, CTsymbol key, CTkvs_ct* value, CTerror* error) {
    return getValue(kvs, key, VT_Kvs, value, nullptr, error);
}

// Text that is not taken as wide is guessed from its first 16-bit unit and, when narrow, converted
// to UTF-16. Text that cannot be converted fails with CT_errorInvalidValue.
PAIRSET_API CTstatus CTkvs_PutString(CTkvs_ct kvs, CTsymbol key, const void* text, CTerror* error) {
    return putValue(kvs, key, VT_String, text, 1, error);
}
// value receives a pointer into the stored pair, not a copy.
PAIRSET_API CTstatus CTkvs_GetString(CTkvs_ct kvs, CTsymbol key, CTstring* value, CTerror* error) {
    return getValue(kvs, key, VT_String, value, nullptr, error);
}

// GRPArray and GroupArray share one type code, and the service array's put and get go by different
// names.
PAIRSET_ARRAY(BoolArray, CTbool, VT_BoolArray)
PAIRSET_ARRAY(ByteArray, CTbyte, VT_ByteArray)
PAIRSET_ARRAY(CONFArray, CTconf_ct, VT_ConfArray)
PAIRSET_ARRAY(GRPArray, CTgrp_ct, VT_GrpArray)
PAIRSET_ARRAY(GroupArray, CTgrp_ct, VT_GrpArray)
PAIRSET_ARRAY(IntArray, CTint, VT_IntArray)
PAIRSET_ARRAY(IrangeArray, CTirange, VT_IrangeArray)
PAIRSET_ARRAY(IRangeArray, CTirange, VT_IrangeArray)
PAIRSET_ARRAY(KVSArray, CTkvs_ct, VT_KvsArray)
PAIRSET_ARRAY(ModeArray, CTmode, VT_ModeArray)
PAIRSET_ARRAY(SESArray, CTses_ct, VT_SesArray)
PAIRSET_ARRAY(SessionArray, CTses_ct, VT_SesArray)
PAIRSET_ARRAY_PUT(ServiceArray, CTsrv_ct, VT_SrvArray)
PAIRSET_ARRAY_GET(SrvArray, CTsrv_ct, VT_SrvArray)
PAIRSET_ARRAY(StatusArray, CTstatus, VT_StatusArray)
PAIRSET_ARRAY(SymbolArray, CTsymbol, VT_SymbolArray)
PAIRSET_ARRAY(ErrorArray, CTerror, VT_ErrorArray)
PAIRSET_ARRAY(CONNArray, CTconn_ct, VT_ConnArray)
PAIRSET_ARRAY(UintArray, CTuint, VT_UintArray)
PAIRSET_ARRAY(TimeArray, CTtime, VT_TimeArray)

PAIRSET_API CTstatus CTkvs_PutStringArray(CTkvs_ct kvs, CTsymbol key, const CTchar* const* values, CTint count,
                                          CTerror* error) {
    // When the pointers and all terminated texts fit in kLargestChunk bytes, they share one chunk
    // of the set's blocks; otherwise each text gets its own heap copy. Twenty 8-byte pointers
    // alone already pass 128. Null entries stay null.
    return putValue(kvs, key, VT_StringArray, values, count, error);
}
PAIRSET_ARRAY_GET(StringArray, CTstring, VT_StringArray)

}
