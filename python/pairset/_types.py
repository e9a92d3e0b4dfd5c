# SPDX-License-Identifier: MIT
"""The plain Python types of pairset: ranges and the exceptions."""
from __future__ import annotations

from typing import NamedTuple, Optional, Tuple

KeyPath = Tuple[Tuple[int, Optional[int]], ...]


class Range(NamedTuple):
    """A VT_Irange value: two 32-bit signed bounds, lower first."""

    lower: int
    upper: int


class Error(Exception):
    """A call of the pairset library failed.

    Attributes:
        status: the CTstatus the library answered (1 warning, 3 fail).
        error: the CTerror code's value, e.g. 0x00120050.
        error_name: the code's name, e.g. "CT_errorBadKVS".
        offset: for a failed read, the offset of the field or record where
            it stopped (None otherwise).
        key_path: for a failed read, the records from the top-level set down
            to the one that failed, as (key, element) steps, element being
            the index in a set array or None (None when not a read).
    """

    def __init__(self, message: str, status: int, error: int, error_name: str,
                 offset: Optional[int] = None, key_path: Optional[KeyPath] = None) -> None:
        super().__init__(message)
        self.status = status
        self.error = error
        self.error_name = error_name
        self.offset = offset
        self.key_path = key_path


class BadSetError(Error):
    """The handle names no set: destroyed, or a nested set whose pair changed."""


class KeyAbsentError(Error, KeyError):
    """No pair has the key."""

    def __str__(self) -> str:  # KeyError would quote the message
        return str(self.args[0])


class InvalidValueError(Error, ValueError):
    """The library refused a key or a value (CT_errorBadKey, CT_errorBadArgument, CT_errorInvalidValue)."""


class NoMemoryError(Error, MemoryError):
    """The library ran out of memory."""


class ReadError(Error, ValueError):
    """An image or a JSON text could not be read; offset and key_path say where."""


class FileError(Error, OSError):
    """A file could not be opened, read or written."""

    def __init__(self, message: str, status: int, error: int, error_name: str,
                 offset: Optional[int] = None, key_path: Optional[KeyPath] = None,
                 errno: Optional[int] = None, filename: Optional[bytes] = None) -> None:
        Error.__init__(self, message, status, error, error_name, offset, key_path)
        self.errno = errno
        self.filename = filename
        self.strerror = message

    def __str__(self) -> str:
        return str(self.args[0])
