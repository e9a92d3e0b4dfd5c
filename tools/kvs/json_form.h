/* SPDX-License-Identifier: MIT */
// The JSON form of a set, which keeps every type: a set is an array of pair
// objects in list order,
//   {"key": 4660, "name": "kCpaKey", "type": "VT_Int", "value": 7}
// ("name" only where the lexicon knows the key). Values by type:
//   4-byte scalars and char     a number (VT_Int and VT_Bool signed, the rest unsigned; char its 16-bit unit)
//   VT_Irange                   {"lower": -1, "upper": 5}
//   VT_String                   null, a string, or {"units": [...]} when the
//                               16-bit text holds an unpaired surrogate
//   VT_ByteArray                a string of two hex digits per byte
//   other arrays                an array of their elements' values
//   VT_Kvs                      a set; VT_KvsArray an array of sets and nulls
#ifndef PAIRSET_TOOLS_KVS_JSON_FORM_H
#define PAIRSET_TOOLS_KVS_JSON_FORM_H

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "pairset.h"

namespace kvs {

// The set as JSON, one pair a line, nested sets indented.
std::string setToJson(CTkvs_ct kvs);

// One value in the JSON form; a set value is indented from indent.
void appendValueJson(std::string& out, CTkvs_ct kvs, CTsymbol key, KvsType code, int indent);

// Puts the pairs of a JSON set into kvs, which lies depth sets below the
// top. Throws Failure naming where, by key path under `where`, the JSON
// breaks the form, nests deeper than an image may, or the library refuses a
// value.
void putJsonSet(CTkvs_ct kvs, const nlohmann::json& pairs, const std::string& where, int depth = 0);

// Reads the JSON form of a set from text into kvs (which should be empty)
// as the text is parsed: no tree of the whole input is built. Throws
// Failure ("not JSON: ..." for text that is no JSON) as putJsonSet does; an
// object that names a member twice is refused.
void putJsonText(CTkvs_ct kvs, const std::string& text);
// The same, read from the stream as it is parsed: the input is never held
// whole. The caller checks the stream for a read error.
void putJsonFile(CTkvs_ct kvs, std::FILE* stream);

// One JSON value, an object naming a member twice refused. Throws Failure
// ("not JSON: ...", the input quoted short and escaped).
nlohmann::json parseJsonValue(const std::string& text);

// At most the first few bytes of text, bytes that are no printable ASCII
// as \xNN: what a message may quote of an input.
std::string excerpt(const std::string& text);

// Puts one value given in the JSON form under key.
void putJsonValue(CTkvs_ct kvs, CTsymbol key, KvsType code, const nlohmann::json& value, const std::string& where,
                  int depth = 0);

}  // namespace kvs

#endif
