// SPDX-License-Identifier: MIT
#include "SymbolNames.h"

#include <cstddef>

namespace lexicon {
namespace {

// One row of the table: a value and its name.
struct NamedValue {
    std::uint32_t value;
    const char* name;
};

// Both lookups scan this table in order and stop at the first matching row. Only the values are
// checked for uniqueness, so a repeated name would find its first row.
constexpr NamedValue kNames[] = {
    // Result status. 0 and 1 are also the false/true and async/sync values.
    {0, "CT_statusOK"},
    {1, "CT_statusWarning"},
    {2, "CT_statusStarted"},
    {3, "CT_statusFail"},
    {4, "CT_statusFatal"},
    {5, "CT_statusDestroy"},

    // Value type codes.
    {11, "VT_Bool"},
    {12, "VT_Conference"},
    {14, "VT_Group"},
    {15, "VT_Int"},
    {16, "VT_Mode"},
    {18, "VT_Session"},
    {19, "VT_Service"},
    {20, "VT_Status"},
    {21, "VT_Symbol"},
    {22, "VT_Time"},
    {24, "VT_Uint"},
    {25, "VT_Stream"},
    {26, "VT_Char"},
    {27, "VT_Error"},
    {28, "VT_Connection"},
    {60, "VT_Irange"},
    {61, "VT_Kvs"},
    {62, "VT_String"},
    {101, "VT_BoolArray"},
    {102, "VT_ByteArray"},
    {103, "VT_ConfArray"},
    {105, "VT_GrpArray"},
    {106, "VT_IntArray"},
    {107, "VT_IrangeArray"},
    {108, "VT_KvsArray"},
    {109, "VT_ModeArray"},
    {111, "VT_SesArray"},
    {112, "VT_SrvArray"},
    {113, "VT_StatusArray"},
    {114, "VT_StringArray"},
    {115, "VT_SymbolArray"},
    {117, "VT_ErrorArray"},
    {118, "VT_ConnArray"},
    {119, "VT_UintArray"},
    {120, "VT_TimeArray"},

    // Error codes.
    {0x00010050u, "CT_errorNone"},
    {0x000A0050u, "CT_errorBadImage"},
    {0x000C0050u, "CT_errorBadFileHeader"},
    {0x00110050u, "CT_errorBadKey"},
    {0x00120050u, "CT_errorBadKVS"},
    {0x003B0050u, "CT_errorNoMorePairs"},
    {0x00430050u, "CT_errorOpenFailed"},
    {0x00450050u, "CT_errorInvalidValue"},
    {0x00480050u, "CT_errorKeyAbsent"},
    {0x005D0050u, "CT_errorBadArgument"},
    {0x006E0050u, "CT_errorNoMemory"},
    {0x00780050u, "CT_errorNoStringMemory"},

    // Reserved symbols and time-stamp keys.
    {0x000200B0u, "CT_kvsFirstPair"},
    {0x000100B0u, "CT_kvsReservedHandle"},
    {0x0D84106Du, "StampSecondsKey"},
    {0x0DC4106Du, "StampMillisKey"},

    // Keys of the make-call option set.
    {0x0941106Du, "kLineDeviceKey"},
    {0x1246706Du, "kOutboundProxyKey"},
    {0x04C6206Du, "kCallingNumberKey"},
    {0x09C6706Du, "kAuthUserNameKey"},
    {0x0A46706Du, "kAuthPasswordKey"},
    {0x1546706Du, "kFaxMediaFeatureTagKey"},
    {0x1106706Du, "kPassertIdKey"},
    {0x07C6706Du, "kOfferMediaKey"},
    {0x0846706Du, "kAcceptMediaKey"},
    {0x004700A0u, "kRtcKey"},
    {0x23C6206Du, "kConnectMaskKey"},
    {0x2406206Du, "kDisconnectMaskKey"},
    {0x0606106Du, "kCpaKey"},

    // Connect/disconnect mask symbols, by row of the option set's mask
    // table. The names are ours.
    {0x2446206Du, "kMaskSymbol0"},
    {0x2486206Du, "kMaskSymbol1"},
    {0x0206206Du, "kMaskSymbol2"},
    {0x0246206Du, "kMaskSymbol3"},
    {0x0386206Du, "kMaskSymbol4"},
    {0x03C6206Du, "kMaskSymbol5"},
    {0x0406206Du, "kMaskSymbol6"},
    {0x0106206Du, "kMaskSymbol7"},
    {0x0286206Du, "kMaskSymbol8"},
    {0x0446206Du, "kMaskSymbol9"},
    {0x24C6206Du, "kMaskSymbol10"},
    {0x00C6206Du, "kMaskSymbol11"},
    {0x0146206Du, "kMaskSymbol12"},
    {0x2506206Du, "kMaskSymbol13"},
    {0x2246206Du, "kMaskSymbol14"},
    {0x2286206Du, "kMaskSymbol15"},
    {0x22C6206Du, "kMaskSymbol16"},

    // CPA parameter symbols, by row of the option set's CPA table. The
    // names are ours.
    {0x0546106Du, "kCpaSymbol0"},
    {0x0586106Du, "kCpaSymbol1"},
    {0x05C6106Du, "kCpaSymbol2"},
    {0x0286106Du, "kCpaSymbol3"},
    {0x02C6106Du, "kCpaSymbol4"},
    {0x0306106Du, "kCpaSymbol5"},
    {0x0346106Du, "kCpaSymbol6"},
    {0x0386106Du, "kCpaSymbol7"},
    {0x03C6106Du, "kCpaSymbol8"},
    {0x0406106Du, "kCpaSymbol9"},
    {0x0446106Du, "kCpaSymbol10"},
    {0x0486106Du, "kCpaSymbol11"},
};

// Compares every pair of rows at compile time. A repeated value fails the static_assert below, so
// a value always has exactly one name.
constexpr bool eachValueNamedOnce()
{
    constexpr std::size_t count = sizeof kNames / sizeof kNames[0];
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (kNames[i].value == kNames[j].value)
                return false;
    return true;
}
static_assert(eachValueNamedOnce(), "a value has two names in the symbol table");

} // namespace

// Compares byte by byte and case-sensitively, over the whole name. value is written only on a
// match and is left untouched when the result is false.
bool findSymbolByName(const char* name, std::uint32_t& value) noexcept
{
    for (const NamedValue& entry : kNames) {
        const char* a = entry.name;
        const char* b = name;
        // Walks both strings while they agree. The walk stops at the table name's end or at the
        // first difference, so it never reads past the shorter string.
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        // A match needs both strings to end together. "VT_Bool" matches, but "VT_Boo" and
        // "VT_Bool2" do not.
        if (*a == '\0' && *b == '\0') {
            value = entry.value;
            return true;
        }
    }
    return false;
}

// text_ starts out pointing at the zeroed hexForm_. A table hit repoints it to the row's name;
// otherwise hexForm_ is filled in. Because of that inner pointer the class cannot be copied.
SymbolName::SymbolName(std::uint32_t value) noexcept
    : hexForm_{}, text_(hexForm_)
{
    // The first row with this value wins; the static_assert rules out a second one.
    for (const NamedValue& entry : kNames) {
        if (entry.value == value) {
            text_ = entry.name;
            return;
        }
    }
    // The hex form is two prefix characters, eight digits and a zero, which are all eleven bytes
    // of hexForm_.
    static const char digits[] = "0123456789ABCDEF";
    hexForm_[0] = '0';
    hexForm_[1] = 'x';
    // Takes nibbles from the top down, starting at shift 28. Value 0x2A gives "0x0000002A".
    for (std::size_t i = 0; i < 8; ++i)
        hexForm_[2 + i] = digits[(value >> (28 - 4 * i)) & 0xFu];
    hexForm_[10] = '\0';
}

} // namespace lexicon
