# SPDX-License-Identifier: MIT
"""Shared fixtures: where the sample images are, the C interface through
ctypes (for sets built the way a C program builds them), and the check that
no test leaves a set behind."""
import ctypes
import gc
import os
import pathlib

import pytest

import pairset

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("PAIRSET_TEST_DATA", ROOT / "tests" / "serialize" / "data"))


@pytest.fixture(autouse=True)
def no_set_left_behind():
    gc.collect()
    before = pairset.live_sets()
    yield
    gc.collect()
    assert pairset.live_sets() == before, "a test left sets behind (or destroyed sets it did not own)"


@pytest.fixture
def data():
    if not (DATA / "rich_set.kvs").exists():
        pytest.skip(f"no sample images in {DATA} (PAIRSET_TEST_DATA)")
    return DATA


def has_json():
    """Whether the library reads the JSON form: one without it, or with its
    calls not made yet, fails on the empty set's form."""
    try:
        pairset.Set.from_json("[]\n").close()
        return True
    except pairset.Error:
        return False


needs_json = pytest.mark.skipif(not has_json(), reason="this pairset library does not read the JSON form")


class CLibrary:
    """The library's C interface, as the module's own process loaded it."""

    def __init__(self, lib):
        self.lib = lib
        self.made = []

    def create(self):
        handle = ctypes.c_uint32()
        error = ctypes.c_uint32()
        assert self.lib.CTkvs_Create(ctypes.byref(handle), ctypes.byref(error)) == 0
        self.made.append(handle.value)
        return handle.value

    def call(self, name, *args):
        error = ctypes.c_uint32()
        try:
            function = getattr(self.lib, name)
        except AttributeError:
            pytest.skip(f"the module keeps {name} to itself (the library is linked into it)")
        status = function(*args, ctypes.byref(error))
        assert status == 0, f"{name} answered {status}, error {error.value:#010x}"

    def memory_image(self, handle):
        buffer = ctypes.POINTER(ctypes.c_uint8)()
        length = ctypes.c_uint32()
        self.call("RYNkvs_WriteToMemory", ctypes.byref(buffer), ctypes.c_uint32(handle), ctypes.byref(length))
        image = ctypes.string_at(buffer, length.value)
        self.lib.RYNkvs_FreeBuffer(buffer)
        return image

    def destroy_all(self):
        error = ctypes.c_uint32()
        for handle in self.made:
            self.lib.CTkvs_Destroy(ctypes.c_uint32(handle), ctypes.byref(error))


@pytest.fixture
def clib():
    """The C calls of the library the module runs with; skipped where the
    module has the library linked in and keeps its names to itself."""
    try:
        lib = ctypes.CDLL(pairset._pairset.__file__)
        for name in ("CTkvs_Create", "CTkvs_Destroy", "RYNkvs_WriteToMemory", "RYNkvs_FreeBuffer"):
            getattr(lib, name)
    except (OSError, AttributeError):
        pytest.skip("the module does not expose the library's C calls")
    library = CLibrary(lib)
    yield library
    library.destroy_all()
