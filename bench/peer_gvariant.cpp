// SPDX-License-Identifier: MIT
// GLib's GVariant: a set is a{uv}, every value a variant of s, au, b, i or a
// nested a{uv}.
#include <glib.h>

#include <cstring>

#include "call_setup.h"
#include "harness.h"
#include "peers.h"

namespace bench {
namespace {

// Builds the a{uv} dictionary recursively: each entry becomes a {key, variant} pair, and a nested
// entry is turned into an inner a{uv} first, so a nested set is a variant holding a whole
// dictionary.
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
                // The symbols are copied as a fixed array of u32 elements, each sizeof(CTsymbol)
                // bytes wide.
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
        // The v slot boxes the value in a variant, and the builder takes the new floating value,
        // so no unref is needed here.
        g_variant_builder_add(&builder, "{uv}", entry.key, value);
    }
    // The result is a floating reference; callers ref_sink it to own it.
    return g_variant_builder_end(&builder);
}

// Folds every pair into a SetSum, one PairHash per pair seeded with its key; a nested dictionary
// adds its own SetSum value as a single number.
uint64_t sumOfDictionary(GVariant* dictionary) {
    SetSum set;
    GVariantIter iter;
    g_variant_iter_init(&iter, dictionary);
    guint32 key = 0;
    GVariant* value = nullptr;
    // Each step hands back a new reference to the boxed value, which is released at the end of the
    // loop body.
    while (g_variant_iter_next(&iter, "{uv}", &key, &value)) {
        PairHash pair;
        pair.add(key);
        // The type string decides, as a reader of a{uv} would: s, au, b, i or a{uv}.
        const char* type = g_variant_get_type_string(value);
        // Text is hashed byte by byte up to the terminating NUL; the length out-parameter of
        // g_variant_get_string is not used.
        if (type[0] == 's') {
            for (const char* unit = g_variant_get_string(value, nullptr); *unit != '\0'; ++unit) {
                pair.add(static_cast<unsigned char>(*unit));
            }
        } else if (type[0] == 'a' && type[1] == 'u') {
            gsize length = 0;
            const auto* symbols =
                static_cast<const guint32*>(g_variant_get_fixed_array(value, &length, sizeof(guint32)));
            // The length is hashed before the elements, as the msgpack walk does.
            pair.add(length);
            for (gsize i = 0; i < length; ++i) pair.add(symbols[i]);
        } else if (type[0] == 'b') {
            pair.add(g_variant_get_boolean(value) ? 1 : 0);
        } else if (type[0] == 'i') {
            // The cast to uint32 makes -1 add 4294967295, matching the msgpack walk's cast.
            pair.add(static_cast<uint32_t>(g_variant_get_int32(value)));
        } else {
            require(std::strcmp(type, "a{uv}") == 0, "GVariant walk: a type the content does not hold");
            pair.add(sumOfDictionary(value));
        }
        g_variant_unref(value);
        set.add(pair);
    }
    return set.value();
}

// The serialised bytes in a buffer of the caller's, as the other images are.
std::vector<char> storeGvariant(GVariant* root) {
    std::vector<char> bytes(g_variant_get_size(root));
    g_variant_store(root, bytes.data());
    return bytes;
}

}  // namespace

uint64_t gvariantRoundTrip() {
    // ref_sink turns the builder's floating result into an owned reference, which is released at
    // the end.
    GVariant* source = g_variant_ref_sink(gvariantOf(callSetupContent()));
    const std::vector<char> bytes = storeGvariant(source);
    // trusted is FALSE, so GVariant treats the bytes as untrusted input. No destroy notify is
    // given, so bytes must outlive copy, which is why copy is unref'd before the function returns.
    GVariant* copy = g_variant_ref_sink(
        g_variant_new_from_data(G_VARIANT_TYPE("a{uv}"), bytes.data(), bytes.size(), FALSE, nullptr, nullptr));
    const uint64_t sum = sumOfDictionary(copy);
    g_variant_unref(copy);
    g_variant_unref(source);
    return sum;
}

std::size_t gvariantImageBytes() {
    // Builds the whole content only to read its serialised size.
    GVariant* source = g_variant_ref_sink(gvariantOf(callSetupContent()));
    const std::size_t size = g_variant_get_size(source);
    g_variant_unref(source);
    return size;
}

}  // namespace bench
