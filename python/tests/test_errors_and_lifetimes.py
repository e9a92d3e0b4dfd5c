# SPDX-License-Identifier: MIT
"""Failures with their codes and where reads stopped; who destroys which
set, and handles that no longer name one."""
import gc
import os
import struct

import pytest

import pairset

from conftest import needs_json

KEY = 0x1234


def memory_image(pairs):
    with pairset.Set() as s:
        for key, value, type_name in pairs:
            s.put(key, value, type_name)
        return s.to_memory()


def test_error_carries_status_code_and_name():
    with pairset.Set() as s:
        with pytest.raises(pairset.KeyAbsentError) as caught:
            s[KEY]
    error = caught.value
    assert isinstance(error, pairset.Error) and isinstance(error, KeyError)
    assert (error.status, error.error, error.error_name) == (1, 0x00480050, "CT_errorKeyAbsent")
    assert error.offset is None and error.key_path is None
    assert "0x00001234" in str(error)


@pytest.mark.parametrize("action", [
    lambda s: s.type_of(KEY),
    lambda s: s.__delitem__(KEY),
])
def test_an_absent_key_raises_key_absent(action):
    with pairset.Set() as s:
        s.put(1, 1, "VT_Int")
        with pytest.raises(pairset.KeyAbsentError):
            action(s)
        assert len(s) == 1


def test_the_walk_start_key_is_refused_as_a_key():
    with pairset.Set() as s:
        with pytest.raises(pairset.InvalidValueError) as caught:
            s.put(0x000200B0, 1, "VT_Int")
        assert caught.value.error_name == "CT_errorBadKey"
        assert len(s) == 0


@pytest.mark.parametrize("type_name", ["VT_ModeArray", "VT_SrvArray", "VT_IrangeArray"])
def test_empty_arrays_the_library_refuses(type_name):
    with pairset.Set() as s:
        with pytest.raises(pairset.InvalidValueError) as caught:
            s.put(KEY, [], type_name)
        assert caught.value.error_name == "CT_errorBadArgument"


def nested_image():
    """A set holding a set array whose second element holds a string."""
    with pairset.Set() as inner, pairset.Set() as deep:
        deep.put(7, "deep text", "VT_String")
        inner.put(5, [None, deep], "VT_KvsArray")
        return memory_image([(1, 1, "VT_Int"), (KEY, inner, "VT_Kvs")])


@pytest.mark.parametrize("cut", [4, 40, -12, -1])
def test_a_cut_memory_image_raises_read_error_with_where(cut):
    image = nested_image()
    body = image[8:-4]
    kept = body[:cut]
    # The cut image in an envelope that tells its length.
    damaged = image[:4] + struct.pack("<I", 8 + len(kept)) + kept
    with pytest.raises(pairset.ReadError) as caught:
        pairset.Set.from_memory(damaged)
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.status == 3
    assert 0 <= error.offset <= len(kept)
    if cut > 0:
        assert error.error_name == "CT_errorBadImage"
    else:
        # A record of a set array that fails part way reports no memory.
        assert error.error_name == "CT_errorNoMemory"
        # The text deep inside: the path names each record down to it.
        assert error.key_path == ((KEY, None), (5, 1), (7, None))


@pytest.mark.parametrize("damage,reason", [
    (lambda image: image[:8], "start mark"),
    (lambda image: b"\0" + image[1:], "start mark"),
    (lambda image: image[:4] + struct.pack("<I", len(image) + 1) + image[8:], "length"),
    (lambda image: image[:8] + b"X" + image[9:], "header"),
])
def test_a_damaged_envelope_or_header_is_refused(damage, reason):
    with pytest.raises(pairset.ReadError, match=reason) as caught:
        pairset.Set.from_memory(damage(nested_image()))
    assert caught.value.error_name == "CT_errorBadImage"


def test_file_errors(tmp_path):
    with pytest.raises(pairset.FileError) as caught:
        pairset.Set.read_file(tmp_path / "missing.kvs")
    assert isinstance(caught.value, OSError)
    assert caught.value.errno == 2 and caught.value.error_name == "CT_errorOpenFailed"
    (tmp_path / "bad.kvs").write_bytes(b"NOT A HEADER\0")
    with pytest.raises(pairset.ReadError) as caught:
        pairset.Set.read_file(tmp_path / "bad.kvs")
    assert caught.value.error_name == "CT_errorBadFileHeader" and caught.value.offset == 0
    with pairset.Set() as s:
        with pytest.raises(pairset.FileError):
            s.write_file(tmp_path / "no" / "such" / "folder.kvs")


def test_write_file_replaces_the_file_a_link_names_and_keeps_its_mode(tmp_path):
    target = tmp_path / "target.kvs"
    link = tmp_path / "link.kvs"
    target.write_bytes(b"old")
    os.chmod(target, 0o640)
    os.symlink(target, link)
    with pairset.Set() as s:
        s.put(KEY, "new", "VT_String")
        s.write_file(os.fsencode(link))
        assert link.is_symlink()
        assert os.stat(target).st_mode & 0o777 == 0o640
        with pairset.Set.read_file(str(target)) as back:
            assert back == s


@needs_json
def test_json_refusal_names_where():
    text = ('[{"key": 1, "type": "VT_KvsArray", "value": [null, '
            '[{"key": 2, "type": "VT_Int", "value": 99999999999}]]}]')
    with pytest.raises(pairset.ReadError) as caught:
        pairset.Set.from_json(text)
    error = caught.value
    assert error.key_path == ((1, 1), (2, None))
    assert text.index("99999999999") <= error.offset <= len(text)
    assert error.error_name == "CT_errorBadImage" and "out of range" in str(error)


@needs_json
@pytest.mark.parametrize("text", ["", "{", "[{\"key\": 1}]", "[{\"key\": 1, \"type\": \"VT_Int\", \"value\": 2.5}]"])
def test_json_the_library_refuses(text):
    with pytest.raises(pairset.ReadError):
        pairset.Set.from_json(text)


def test_lifetimes_with_close_and_garbage_collection():
    start = pairset.live_sets()
    with pairset.Set() as s:
        assert pairset.live_sets() == start + 1 and s.owned and s.alive
    assert pairset.live_sets() == start and not s.alive
    t = pairset.Set()
    t.put(1, 1, "VT_Int")
    handle_count = pairset.live_sets()
    del t
    gc.collect()
    assert pairset.live_sets() == handle_count - 1
    u = pairset.Set()
    u.close()
    u.close()   # a second close does nothing
    with pytest.raises(pairset.BadSetError) as caught:
        len(u)
    assert caught.value.error_name == "CT_errorBadKVS"


@pytest.mark.parametrize("action", [
    len,
    list,
    lambda s: s[1],
    lambda s: 1 in s,
    lambda s: s.put(1, 1, "VT_Int"),
    lambda s: s.to_memory(),
    lambda s: s.copy(),
    lambda s: s == pairset.Set(),
    lambda s: s.as_text(),
    lambda s: s.display(),
    lambda s: s.write_file("never-written.kvs"),
    lambda s: pairset.Set().put(1, s, "VT_Kvs"),
    lambda s: pairset.Set().put(1, [s], "VT_KvsArray"),
])
def test_a_nested_set_whose_pair_was_replaced_raises(action, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pairset.Set() as owner, pairset.Set() as inner:
        inner.put(1, 1, "VT_Int")
        owner.put(KEY, inner, "VT_Kvs")
        nested = owner[KEY]
        assert not nested.owned and nested == inner and nested.handle != inner.handle
        owner.put(KEY, 0, "VT_Int")
        assert not nested.alive
        with pytest.raises(pairset.BadSetError):
            action(nested)
    assert not os.path.exists(tmp_path / "never-written.kvs")


def test_a_nested_set_keeps_its_owner_alive_and_is_not_destroyed_with_itself():
    outer = pairset.Set()
    inner = pairset.Set()
    outer.put(KEY, [inner, None], "VT_KvsArray")
    inner.close()
    element = outer[KEY][0]
    del outer
    gc.collect()
    element.put(2, "still here", "VT_String")   # the owner lives on through the element
    assert element[2] == "still here"
    with element:
        pass
    element.close()
    assert element.alive and element[2] == "still here"   # it belongs to its pair
    del element
    gc.collect()


def test_a_nested_set_changes_the_set_that_owns_it():
    with pairset.Set() as outer, pairset.Set() as inner:
        outer.put(KEY, inner, "VT_Kvs")
        outer[KEY].put(9, 9, "VT_Int")
        assert outer[KEY][9] == 9 and 9 not in inner


def test_equality_is_the_deep_comparison():
    with pairset.Set() as a, pairset.Set() as b:
        assert a == b and not (a != b)
        a.put(1, 1, "VT_Int")
        assert a != b and a != 1
        b.put(1, 1, "VT_Uint")
        assert a != b
        with pytest.raises(TypeError):
            hash(a)


def test_sets_holding_no_set_in_a_set_array_never_compare_equal():
    # The library's comparison finds no set to compare at such an element.
    with pairset.Set() as s:
        s.put(KEY, [None], "VT_KvsArray")
        assert s != s
        with s.copy() as copy:
            assert copy.to_memory() == s.to_memory()


def test_as_text_and_display(tmp_path, monkeypatch, capfd):
    with pairset.Set() as s:
        s.put(0x11, 5, "VT_Int")
        s.put(0x12, "x\u00e9", "VT_String")
        s.put(0x13, [1], "VT_IntArray")
        lines = s.as_text("> ").splitlines()
        assert len(lines) == 3 and all(line.startswith("> ") and line.endswith(" ;") for line in lines)
        assert lines[0].endswith("= 5 ;") and lines[1].endswith("= x\u00e9 ;")
        assert "VT_IntArray" in lines[2]
        for key in range(2000):
            s.put(0x100 + key, key, "VT_Int")
        s.put(0x12, "y" * 100000, "VT_String")    # one long line among many
        lines = s.as_text().splitlines()
        assert len(lines) == 2003 and lines[1].endswith(" = " + "y" * 100000 + " ;")

        monkeypatch.chdir(tmp_path)
        s.display()
        assert "2003" in capfd.readouterr().out
        (tmp_path / "Logs").mkdir()
        s.display()
        assert "2003" in (tmp_path / "Logs" / "kvs_log.txt").read_text(errors="replace")
