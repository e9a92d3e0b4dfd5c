# SPDX-License-Identifier: MIT
"""Every value type: put, get, walk, both images, JSON, and the same set
built through the C interface."""
import ctypes

import pytest

import pairset
from pairset import Range

from conftest import needs_json

KEY = 0x0A0B0C0D
U32 = ctypes.c_uint32


def u16(text):
    units = list(text.encode("utf-16-le", "surrogatepass"))
    words = [units[i] | units[i + 1] << 8 for i in range(0, len(units), 2)]
    return (ctypes.c_uint16 * (len(words) + 1))(*words, 0)


def array(ctype, values):
    return (ctype * len(values))(*values), len(values)


def c_scalar(function, ctype=U32):
    return lambda c, kvs, value: c.call(function, U32(kvs), U32(KEY), ctype(value))


def c_array(function, ctype=U32):
    def put(c, kvs, values):
        data, count = array(ctype, values)
        c.call(function, U32(kvs), U32(KEY), data, ctypes.c_int32(count))
    return put


class CRange(ctypes.Structure):
    _fields_ = [("lower", ctypes.c_int32), ("upper", ctypes.c_int32)]


def c_nested(c, pairs):
    """A set built in C holding (key, int) pairs."""
    handle = c.create()
    for key, value in pairs:
        c.call("CTkvs_PutInt", U32(handle), U32(key), ctypes.c_int32(value))
    return handle


def py_nested(pairs):
    nested = pairset.Set()
    for key, value in pairs:
        nested.put(key, value, "VT_Int")
    return nested


def c_string_array(c, kvs, values):
    texts = [u16(v) if v is not None else None for v in values]
    pointers = (ctypes.c_void_p * len(texts))(*[ctypes.addressof(t) if t is not None else None for t in texts])
    c.call("CTkvs_PutStringArray", U32(kvs), U32(KEY), pointers, ctypes.c_int32(len(texts)))


def c_kvs_array(c, kvs, values):
    handles = [c_nested(c, pairs) if pairs is not None else 0 for pairs in values]
    data, count = array(U32, handles)
    c.call("CTkvs_PutKVSArray", U32(kvs), U32(KEY), data, ctypes.c_int32(count))


NESTED = [(1, 10), (2, -20)]

# type, the value put, the value read back, how C puts the same value (the
# C value given when it differs from the Python one).
CASES = [
    ("VT_Bool", True, True, c_scalar("CTkvs_PutBool", ctypes.c_int32), 1),
    ("VT_Conference", 0xFFFFFFFF, 0xFFFFFFFF, c_scalar("CTkvs_PutConference"), None),
    ("VT_Group", 12, 12, c_scalar("CTkvs_PutGroup"), None),
    ("VT_Int", -2**31, -2**31, c_scalar("CTkvs_PutInt", ctypes.c_int32), None),
    ("VT_Mode", 7, 7, c_scalar("CTkvs_PutMode"), None),
    ("VT_Session", 0x80000000, 0x80000000, c_scalar("CTkvs_PutSession"), None),
    ("VT_Service", 19, 19, c_scalar("CTkvs_PutService"), None),
    ("VT_Status", 3, 3, c_scalar("CTkvs_PutStatus"), None),
    ("VT_Symbol", 0x000200B0, 0x000200B0, c_scalar("CTkvs_PutSymbol"), None),
    ("VT_Time", 1700000000, 1700000000, c_scalar("CTkvs_PutTime"), None),
    ("VT_Uint", 2**32 - 1, 2**32 - 1, c_scalar("CTkvs_PutUint"), None),
    ("VT_Stream", 25, 25, c_scalar("CTkvs_PutStream"), None),
    ("VT_Char", "\u00e9", "\u00e9", c_scalar("CTkvs_PutChar", ctypes.c_uint16), 0xE9),
    ("VT_Connection", 28, 28, c_scalar("CTkvs_PutConnection"), None),
    ("VT_Irange", (-5, 5), Range(-5, 5),
     lambda c, kvs, v: c.call("CTkvs_PutIrange", U32(kvs), U32(KEY), ctypes.c_int32(v[0]), ctypes.c_int32(v[1])), None),
    ("VT_Kvs", NESTED, NESTED,
     lambda c, kvs, v: c.call("CTkvs_PutKVS", U32(kvs), U32(KEY), U32(c_nested(c, v))), None),
    ("VT_String", "text \u00e9 \U0001F600", "text \u00e9 \U0001F600",
     lambda c, kvs, v: c.call("CTkvs_PutString", U32(kvs), U32(KEY), u16(v)), None),
    ("VT_BoolArray", [True, False], [True, False], c_array("CTkvs_PutBoolArray", ctypes.c_int32), [1, 0]),
    ("VT_ByteArray", b"\x00\xff\x7f", b"\x00\xff\x7f", c_array("CTkvs_PutByteArray", ctypes.c_uint8), [0, 255, 127]),
    ("VT_ConfArray", [1, 2**32 - 1], [1, 2**32 - 1], c_array("CTkvs_PutCONFArray"), None),
    ("VT_GrpArray", [5], [5], c_array("CTkvs_PutGRPArray"), None),
    ("VT_IntArray", [-1, 0, 2**31 - 1], [-1, 0, 2**31 - 1], c_array("CTkvs_PutIntArray", ctypes.c_int32), None),
    ("VT_IrangeArray", [(1, 2), Range(-3, 4)], [Range(1, 2), Range(-3, 4)],
     lambda c, kvs, v: c.call("CTkvs_PutIrangeArray", U32(kvs), U32(KEY), (CRange * 2)(*v), ctypes.c_int32(2)),
     [(1, 2), (-3, 4)]),
    ("VT_KvsArray", [NESTED, [(3, 30)]], [NESTED, [(3, 30)]], c_kvs_array, None),
    ("VT_ModeArray", [0, 1], [0, 1], c_array("CTkvs_PutModeArray"), None),
    ("VT_SesArray", [4, 5], [4, 5], c_array("CTkvs_PutSESArray"), None),
    ("VT_SrvArray", [6], [6], c_array("CTkvs_PutServiceArray"), None),
    ("VT_StatusArray", [0, 3], [0, 3], c_array("CTkvs_PutStatusArray"), None),
    ("VT_StringArray", ["a", None, "\U0001F600", ""], ["a", None, "\U0001F600", ""], c_string_array, None),
    ("VT_SymbolArray", [0x0D84106D], [0x0D84106D], c_array("CTkvs_PutSymbolArray"), None),
    ("VT_ErrorArray", [0x00120050], [0x00120050], c_array("CTkvs_PutErrorArray"), None),
    ("VT_ConnArray", [9, 8], [9, 8], c_array("CTkvs_PutCONNArray"), None),
    ("VT_UintArray", [2**32 - 1, 0], [2**32 - 1, 0], c_array("CTkvs_PutUintArray"), None),
    ("VT_TimeArray", [1, 2, 3], [1, 2, 3], c_array("CTkvs_PutTimeArray"), None),
]
IDS = [case[0] for case in CASES]


def test_the_table_covers_every_type_the_library_has():
    # VT_Error is never stored (the library keeps it as VT_Symbol): its own test.
    assert sorted(IDS + ["VT_Error"]) == sorted(pairset.TYPE_NAMES)


def python_value(type_name, value):
    """The value as put() takes it: nested sets are built as Sets."""
    if type_name == "VT_Kvs":
        return py_nested(value)
    if type_name == "VT_KvsArray":
        return [py_nested(pairs) if pairs is not None else None for pairs in value]
    return value


def plain(value):
    """A value read out of a set, with nested sets as lists of (key, value)."""
    if isinstance(value, pairset.Set):
        return [(key, plain(v)) for key, _, v in value]
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value


def build(type_name, value):
    s = pairset.Set()
    s.put(1, 42, "VT_Int")
    s.put(KEY, python_value(type_name, value), type_name)
    s.put(2, "after", "VT_String")
    return s


@pytest.mark.parametrize("type_name,value,expected,c_put,c_value", CASES, ids=IDS)
def test_put_get_walk_and_both_images(type_name, value, expected, c_put, c_value, tmp_path):
    with build(type_name, value) as s:
        assert s.type_of(KEY) == type_name
        assert plain(s[KEY]) == expected
        assert [(k, t) for k, t, _ in s] == [(1, "VT_Int"), (KEY, type_name), (2, "VT_String")]
        assert plain([v for _, _, v in s]) == [42, expected, "after"]

        with pairset.Set.from_memory(s.to_memory()) as back:
            assert back == s
            assert plain(back[KEY]) == expected
        s.write_file(tmp_path / "set.kvs")
        with pairset.Set.read_file(tmp_path / "set.kvs") as back:
            assert back == s
        with s.copy() as copy:
            assert copy == s and copy.handle != s.handle


@needs_json
@pytest.mark.parametrize("type_name,value,expected,c_put,c_value", CASES, ids=IDS)
def test_json_round_trip(type_name, value, expected, c_put, c_value):
    with build(type_name, value) as s:
        text = s.to_json()
        with pairset.Set.from_json(text) as back:
            assert back == s
            assert back.to_json() == text
            assert back.to_memory() == s.to_memory()


@pytest.mark.parametrize("type_name,value,expected,c_put,c_value", CASES, ids=IDS)
def test_equal_to_the_set_c_builds(type_name, value, expected, c_put, c_value, clib):
    handle = clib.create()
    c_put(clib, handle, value if c_value is None else c_value)
    c_image = clib.memory_image(handle)
    with pairset.Set() as s:
        s.put(KEY, python_value(type_name, value), type_name)
        assert s.to_memory() == c_image
        with pairset.Set.from_memory(c_image) as from_c:
            assert from_c == s


@pytest.mark.parametrize("type_name,value,expected", [
    # What the library keeps as it is given, beyond the plain cases.
    ("VT_Bool", 7, True),
    ("VT_Bool", False, False),
    ("VT_Char", 0xD800, "\ud800"),           # an unpaired surrogate, as a number
    ("VT_Char", "\udc00", "\udc00"),
    ("VT_String", None, None),                # a pair without text
    ("VT_String", "", ""),
    ("VT_String", "\ud800x", "\ud800x"),       # unpaired surrogates survive
    ("VT_String", "\ufeffx", "\ufeffx"),       # a leading U+FEFF is a character
    ("VT_ByteArray", bytearray(b"ab"), b"ab"),
    ("VT_ByteArray", [1, 2], b"\x01\x02"),
    ("VT_IntArray", (1, 2), [1, 2]),
    ("VT_IntArray", [], []),
    ("VT_KvsArray", [None], [None]),
    ("VT_StringArray", [], []),
    (15, 5, 5),                               # a type given by its code (VT_Int)
])
def test_values_kept_as_given(type_name, value, expected):
    with pairset.Set() as s:
        s.put(KEY, value, type_name)
        assert s[KEY] == expected
        with pairset.Set.from_memory(s.to_memory()) as back:
            assert back[KEY] == expected


def test_a_stored_bool_keeps_its_number_in_the_images():
    with pairset.Set() as seven, pairset.Set() as one:
        seven.put(KEY, 7, "VT_Bool")
        one.put(KEY, True, "VT_Bool")
        assert seven[KEY] is True
        assert seven.to_memory() != one.to_memory()


def test_an_error_is_stored_as_a_symbol():
    with pairset.Set() as s:
        s.put(KEY, 0x00120050, "VT_Error")
        assert s.type_of(KEY) == "VT_Symbol"
        assert s[KEY] == 0x00120050


def test_a_put_replaces_in_place_and_del_removes():
    with pairset.Set() as s:
        for key in (1, 2, 3):
            s.put(key, key, "VT_Int")
        s.put(2, "two", "VT_String")
        assert s.keys() == [1, 2, 3] and s[2] == "two"
        del s[2]
        assert s.keys() == [1, 3] and len(s) == 2
        assert 2 not in s and 3 in s and "3" not in s
        assert s.get(2) is None and s.get(2, "x") == "x" and s.get(3) == 3


@pytest.mark.parametrize("type_name,value,error", [
    ("VT_Int", 2**31, ValueError),
    ("VT_Int", -2**31 - 1, ValueError),
    ("VT_Uint", -1, ValueError),
    ("VT_Uint", 2**32, ValueError),
    ("VT_Char", 0x10000, ValueError),
    ("VT_Char", "ab", ValueError),
    ("VT_ByteArray", [256], ValueError),
    ("VT_Int", "7", TypeError),
    ("VT_Int", 7.0, TypeError),
    ("VT_String", "a\0b", ValueError),         # would be cut at the zero
    ("VT_String", 5, TypeError),
    ("VT_IntArray", "123", TypeError),
    ("VT_Irange", (1, 2, 3), TypeError),
    ("VT_Kvs", None, TypeError),
    ("VT_KvsArray", [1], TypeError),
    ("VT_Nothing", 1, ValueError),
    (99, 1, ValueError),
])
def test_values_a_type_cannot_hold_are_refused_and_change_nothing(type_name, value, error):
    with pairset.Set() as s:
        s.put(KEY, 1, "VT_Int")
        with pytest.raises(error):
            s.put(KEY, value, type_name)
        assert list(s) == [(KEY, "VT_Int", 1)]
