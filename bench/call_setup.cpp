#include "call_setup.h"

#include <glib.h>
#include <msgpack.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "harness.h"
#include "pairset.hpp"

namespace bench {
namespace {

using Options = rynMakeCallOptionaArgs;

Entry textEntry(CTsymbol key, const char* text) {
    Entry entry{key, Entry::Kind::Text, text, {}, {}, 0, {}};
    for (const char* unit = text; *unit != '\0'; ++unit) entry.wideText.push_back(static_cast<char16_t>(*unit));
    return entry;
}

Entry symbolsEntry(CTsymbol key, std::vector<CTsymbol> symbols) {
    return Entry{key, Entry::Kind::Symbols, {}, {}, std::move(symbols), 0, {}};
}

Entry numberEntry(CTsymbol key, Entry::Kind kind, CTint number) { return Entry{key, kind, {}, {}, {}, number, {}}; }

Entry nestedEntry(CTsymbol key, std::vector<Entry> nested) {
    return Entry{key, Entry::Kind::Nested, {}, {}, {}, 0, std::move(nested)};
}

std::vector<Entry> makeContent() {
    std::vector<Entry> rtc = {symbolsEntry(0x1B80706Du, {0x00100020u}), symbolsEntry(0x00070070u, {0x00160020u})};
    std::vector<Entry> connectMask;
    std::vector<Entry> disconnectMask;
    for (const Options::MaskTableEntry& row : Options::MaskTable) {
        if (row.connectValid != 0) connectMask.push_back(numberEntry(row.symbol, Entry::Kind::Bool, row.connectDefault));
        if (row.disconnectValid != 0) {
            disconnectMask.push_back(numberEntry(row.symbol, Entry::Kind::Bool, row.disconnectDefault));
        }
    }
    std::vector<Entry> cpa;
    for (const Options::CpaTableEntry& row : Options::CpaTable) {
        cpa.push_back(numberEntry(row.symbol, Entry::Kind::Int, row.defaultValue));
    }
    return {
        nestedEntry(Options::kRtcKey, std::move(rtc)),
        nestedEntry(Options::kConnectMaskKey, std::move(connectMask)),
        nestedEntry(Options::kDisconnectMaskKey, std::move(disconnectMask)),
        nestedEntry(Options::kCpaKey, std::move(cpa)),
        symbolsEntry(Options::kOfferMediaKey, {0x18C0706Du, 0x1880706Du}),
        symbolsEntry(Options::kAcceptMediaKey, {0x1B00706Du, 0x18C0706Du, 0x1880706Du}),
        textEntry(Options::kLineDeviceKey, "SIP/trunk-07/line-0017"),
        textEntry(Options::kOutboundProxyKey, "sip:proxy.pbx.example.net:5060;transport=udp"),
        textEntry(Options::kCallingNumberKey, "+442079460958"),
        textEntry(Options::kAuthUserNameKey, "agent0017"),
        textEntry(Options::kAuthPasswordKey, "c4ll-S3tup-Pa55"),
        textEntry(Options::kFaxMediaFeatureTagKey, "+sip.fax=\"t38\""),
        textEntry(Options::kPassertIdKey, "<sip:+442079460958@pbx.example.net>"),
    };
}

// The checksum sees keys and values in list order, the same for every
// contender whatever its types: texts unit by unit, arrays with their count,
// bools as 0 or 1.
struct Checksum {
    uint64_t value = 1469598103934665603ull;
    void add(uint64_t word) { value = (value ^ word) * 1099511628211ull; }
};

void addEntries(const std::vector<Entry>& entries, Checksum& sum) {
    for (const Entry& entry : entries) {
        sum.add(entry.key);
        switch (entry.kind) {
            case Entry::Kind::Text:
                for (const char unit : entry.text) sum.add(static_cast<unsigned char>(unit));
                break;
            case Entry::Kind::Symbols:
                sum.add(entry.symbols.size());
                for (const CTsymbol symbol : entry.symbols) sum.add(symbol);
                break;
            case Entry::Kind::Bool:
                sum.add(entry.number != 0 ? 1 : 0);
                break;
            case Entry::Kind::Int:
                sum.add(static_cast<uint32_t>(entry.number));
                break;
            case Entry::Kind::Nested:
                addEntries(entry.nested, sum);
                break;
        }
    }
}

int countValues(const std::vector<Entry>& entries) {
    int count = 0;
    for (const Entry& entry : entries) count += 1 + countValues(entry.nested);
    return count;
}

// ---- pairset --------------------------------------------------------------

void check(CTstatus status, const char* what) { require(status == CT_statusOK, what); }

void fillPairsetSet(CTkvs_ct kvs, const std::vector<Entry>& entries) {
    CTerror error = CT_errorNone;
    for (const Entry& entry : entries) {
        switch (entry.kind) {
            case Entry::Kind::Text:
                check(CTkvs_PutString(kvs, entry.key, entry.wideText.c_str(), &error), "pairset put string");
                break;
            case Entry::Kind::Symbols:
                check(CTkvs_PutSymbolArray(kvs, entry.key, entry.symbols.data(),
                                           static_cast<CTint>(entry.symbols.size()), &error),
                      "pairset put symbol array");
                break;
            case Entry::Kind::Bool:
                check(CTkvs_PutBool(kvs, entry.key, entry.number, &error), "pairset put bool");
                break;
            case Entry::Kind::Int:
                check(CTkvs_PutInt(kvs, entry.key, entry.number, &error), "pairset put int");
                break;
            case Entry::Kind::Nested: {
                CTkvs_ct nested = 0;
                check(CTkvs_Create(&nested, &error), "pairset create");
                fillPairsetSet(nested, entry.nested);
                check(CTkvs_PutKVS(kvs, entry.key, nested, &error), "pairset put set");
                check(CTkvs_Destroy(nested, &error), "pairset destroy");
                break;
            }
        }
    }
}

void addPairsetSet(CTkvs_ct kvs, Checksum& sum) {
    CTerror error = CT_errorNone;
    CTsymbol walk = CT_kvsFirstPair;
    for (;;) {
        CTsymbol key = 0;
        CTint type = 0;
        CTint count = 0;
        if (CTkvs_GetNext(kvs, &walk, &key, &type, &count, &error) != CT_statusOK) {
            require(error == CT_errorNoMorePairs, "pairset walk");
            return;
        }
        walk = 0;
        sum.add(key);
        switch (type) {
            case VT_String: {
                CTstring text = nullptr;
                check(CTkvs_GetString(kvs, key, &text, &error), "pairset get string");
                for (const CTchar* unit = text; *unit != 0; ++unit) sum.add(*unit);
                break;
            }
            case VT_SymbolArray: {
                CTsymbol* symbols = nullptr;
                CTint length = 0;
                check(CTkvs_GetSymbolArray(kvs, key, &symbols, &length, &error), "pairset get symbol array");
                sum.add(static_cast<uint64_t>(length));
                for (CTint i = 0; i < length; ++i) sum.add(symbols[i]);
                break;
            }
            case VT_Bool: {
                CTbool value = 0;
                check(CTkvs_GetBool(kvs, key, &value, &error), "pairset get bool");
                sum.add(value != 0 ? 1 : 0);
                break;
            }
            case VT_Int: {
                CTint value = 0;
                check(CTkvs_GetInt(kvs, key, &value, &error), "pairset get int");
                sum.add(static_cast<uint32_t>(value));
                break;
            }
            case VT_Kvs: {
                CTkvs_ct nested = 0;
                check(CTkvs_GetKVS(kvs, key, &nested, &error), "pairset get set");
                addPairsetSet(nested, sum);
                break;
            }
            default:
                require(false, "pairset walk: a type the content does not hold");
        }
    }
}

// ---- msgpack-c ------------------------------------------------------------

void packEntries(msgpack_packer& packer, const std::vector<Entry>& entries) {
    msgpack_pack_map(&packer, entries.size());
    for (const Entry& entry : entries) {
        msgpack_pack_uint32(&packer, entry.key);
        switch (entry.kind) {
            case Entry::Kind::Text:
                msgpack_pack_str_with_body(&packer, entry.text.data(), entry.text.size());
                break;
            case Entry::Kind::Symbols:
                msgpack_pack_array(&packer, entry.symbols.size());
                for (const CTsymbol symbol : entry.symbols) msgpack_pack_uint32(&packer, symbol);
                break;
            case Entry::Kind::Bool:
                if (entry.number != 0) {
                    msgpack_pack_true(&packer);
                } else {
                    msgpack_pack_false(&packer);
                }
                break;
            case Entry::Kind::Int:
                msgpack_pack_int32(&packer, entry.number);
                break;
            case Entry::Kind::Nested:
                packEntries(packer, entry.nested);
                break;
        }
    }
}

void addMsgpackMap(const msgpack_object& map, Checksum& sum) {
    require(map.type == MSGPACK_OBJECT_MAP, "msgpack walk: a map");
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack_object_kv& pair = map.via.map.ptr[i];
        sum.add(pair.key.via.u64);
        const msgpack_object& value = pair.val;
        switch (value.type) {
            case MSGPACK_OBJECT_STR:
                for (uint32_t unit = 0; unit < value.via.str.size; ++unit) {
                    sum.add(static_cast<unsigned char>(value.via.str.ptr[unit]));
                }
                break;
            case MSGPACK_OBJECT_ARRAY:
                sum.add(value.via.array.size);
                for (uint32_t element = 0; element < value.via.array.size; ++element) {
                    sum.add(value.via.array.ptr[element].via.u64);
                }
                break;
            case MSGPACK_OBJECT_BOOLEAN:
                sum.add(value.via.boolean ? 1 : 0);
                break;
            case MSGPACK_OBJECT_POSITIVE_INTEGER:
            case MSGPACK_OBJECT_NEGATIVE_INTEGER:
                sum.add(static_cast<uint32_t>(value.via.i64));
                break;
            case MSGPACK_OBJECT_MAP:
                addMsgpackMap(value, sum);
                break;
            default:
                require(false, "msgpack walk: a type the content does not hold");
        }
    }
}

void packContent(msgpack_sbuffer& buffer) {
    msgpack_sbuffer_init(&buffer);
    msgpack_packer packer;
    msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
    packEntries(packer, callSetupContent());
}

// ---- GVariant -------------------------------------------------------------

// A set is a{uv}: every value a variant of s, au, b, i or a nested a{uv}.
GVariant* gvariantOf(const std::vector<Entry>& entries) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{uv}"));
    for (const Entry& entry : entries) {
        GVariant* value = nullptr;
        switch (entry.kind) {
            case Entry::Kind::Text:
                value = g_variant_new_string(entry.text.c_str());
                break;
            case Entry::Kind::Symbols:
                value = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, entry.symbols.data(), entry.symbols.size(),
                                                  sizeof(CTsymbol));
                break;
            case Entry::Kind::Bool:
                value = g_variant_new_boolean(entry.number != 0);
                break;
            case Entry::Kind::Int:
                value = g_variant_new_int32(entry.number);
                break;
            case Entry::Kind::Nested:
                value = gvariantOf(entry.nested);
                break;
        }
        g_variant_builder_add(&builder, "{uv}", entry.key, value);
    }
    return g_variant_builder_end(&builder);
}

void addGvariantDictionary(GVariant* dictionary, Checksum& sum) {
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    guint32 key = 0;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{uv}", &key, &value)) {
        sum.add(key);
        // The type string decides, as a reader of a{uv} would: s, au, b, i or a{uv}.
        const char* type = g_variant_get_type_string(value);
        if (type[0] == 's') {
            for (const char* unit = g_variant_get_string(value, nullptr); *unit != '\0'; ++unit) {
                sum.add(static_cast<unsigned char>(*unit));
            }
        } else if (type[0] == 'a' && type[1] == 'u') {
            gsize length = 0;
            const auto* symbols =
                static_cast<const guint32*>(g_variant_get_fixed_array(value, &length, sizeof(guint32)));
            sum.add(length);
            for (gsize i = 0; i < length; ++i) sum.add(symbols[i]);
        } else if (type[0] == 'b') {
            sum.add(g_variant_get_boolean(value) ? 1 : 0);
        } else if (type[0] == 'i') {
            sum.add(static_cast<uint32_t>(g_variant_get_int32(value)));
        } else {
            require(std::strcmp(type, "a{uv}") == 0, "GVariant walk: a type the content does not hold");
            addGvariantDictionary(value, sum);
        }
        g_variant_unref(value);
    }
}

// The serialised bytes in a buffer of the caller's, as the other images are.
std::vector<char> storeGvariant(GVariant* root) {
    std::vector<char> bytes(g_variant_get_size(root));
    g_variant_store(root, bytes.data());
    return bytes;
}

}  // namespace

const std::vector<Entry>& callSetupContent() {
    static const std::vector<Entry> content = makeContent();
    return content;
}

int callSetupValueCount() { return countValues(callSetupContent()); }

uint64_t contentChecksum() {
    Checksum sum;
    addEntries(callSetupContent(), sum);
    return sum.value;
}

CTkvs_ct buildPairsetSet() {
    CTerror error = CT_errorNone;
    CTkvs_ct kvs = 0;
    check(CTkvs_Create(&kvs, &error), "pairset create");
    fillPairsetSet(kvs, callSetupContent());
    return kvs;
}

uint64_t pairsetChecksum(CTkvs_ct kvs) {
    Checksum sum;
    addPairsetSet(kvs, sum);
    return sum.value;
}

uint64_t pairsetMemoryRoundTrip() {
    CTerror error = CT_errorNone;
    const CTkvs_ct source = buildPairsetSet();
    CTbyte* block = nullptr;
    CTuint length = 0;
    check(RYNkvs_WriteToMemory(&block, source, &length, &error), "pairset write memory image");
    CTkvs_ct copy = 0;
    check(CTkvs_Create(&copy, &error), "pairset create");
    check(RYNkvs_ReadFromMemory(copy, block + 8, length - 8, &error), "pairset read memory image");
    RYNkvs_FreeBuffer(block);
    const uint64_t sum = pairsetChecksum(copy);
    check(CTkvs_Destroy(copy, &error), "pairset destroy");
    check(CTkvs_Destroy(source, &error), "pairset destroy");
    return sum;
}

uint64_t pairsetFileRoundTrip(const std::u16string& fileName) {
    CTerror error = CT_errorNone;
    const CTkvs_ct source = buildPairsetSet();
    check(CTkvs_WriteFile(source, fileName.c_str(), 0, &error), "pairset write file");
    CTkvs_ct copy = 0;
    check(CTkvs_Create(&copy, &error), "pairset create");
    check(CTkvs_ReadFile(copy, fileName.c_str(), 0, &error), "pairset read file");
    const uint64_t sum = pairsetChecksum(copy);
    check(CTkvs_Destroy(copy, &error), "pairset destroy");
    check(CTkvs_Destroy(source, &error), "pairset destroy");
    return sum;
}

uint64_t msgpackRoundTrip() {
    msgpack_sbuffer buffer;
    packContent(buffer);
    msgpack_unpacked unpacked;
    msgpack_unpacked_init(&unpacked);
    size_t offset = 0;
    require(msgpack_unpack_next(&unpacked, buffer.data, buffer.size, &offset) == MSGPACK_UNPACK_SUCCESS,
            "msgpack unpack");
    Checksum sum;
    addMsgpackMap(unpacked.data, sum);
    msgpack_unpacked_destroy(&unpacked);
    msgpack_sbuffer_destroy(&buffer);
    return sum.value;
}

uint64_t gvariantRoundTrip() {
    GVariant* source = g_variant_ref_sink(gvariantOf(callSetupContent()));
    const std::vector<char> bytes = storeGvariant(source);
    GVariant* copy = g_variant_ref_sink(
        g_variant_new_from_data(G_VARIANT_TYPE("a{uv}"), bytes.data(), bytes.size(), FALSE, nullptr, nullptr));
    Checksum sum;
    addGvariantDictionary(copy, sum);
    g_variant_unref(copy);
    g_variant_unref(source);
    return sum.value;
}

std::size_t pairsetMemoryImageBytes() {
    CTerror error = CT_errorNone;
    const CTkvs_ct source = buildPairsetSet();
    CTbyte* block = nullptr;
    CTuint length = 0;
    check(RYNkvs_WriteToMemory(&block, source, &length, &error), "pairset write memory image");
    RYNkvs_FreeBuffer(block);
    check(CTkvs_Destroy(source, &error), "pairset destroy");
    return length;
}

std::size_t msgpackImageBytes() {
    msgpack_sbuffer buffer;
    packContent(buffer);
    const std::size_t size = buffer.size;
    msgpack_sbuffer_destroy(&buffer);
    return size;
}

std::size_t gvariantImageBytes() {
    GVariant* source = g_variant_ref_sink(gvariantOf(callSetupContent()));
    const std::size_t size = g_variant_get_size(source);
    g_variant_unref(source);
    return size;
}

}  // namespace bench
