# SPDX-License-Identifier: MIT
"""pairset: typed, ordered key-value sets behind 32-bit handles.

Build a set, read and write its file and memory images and its JSON form,
compare and copy sets::

    import pairset
    with pairset.Set() as s:
        s.put(0x1234, 7, "VT_Int")
        s.put(0x1235, "text", "VT_String")
        image = s.to_memory()
        assert pairset.Set.from_memory(image) == s

Failures raise pairset.Error, or one of its subclasses by family.
"""
from ._types import (BadSetError, Error, FileError, InvalidValueError, KeyAbsentError, NoMemoryError, Range,
                     ReadError)
from ._pairset import TYPE_NAMES, Set, library_version, live_sets

__all__ = [
    "Set", "Range", "TYPE_NAMES", "live_sets", "library_version",
    "Error", "BadSetError", "KeyAbsentError", "InvalidValueError", "NoMemoryError", "ReadError", "FileError",
]
