# SPDX-License-Identifier: MIT
"""The sample images of the source tree, a set of every type written by the
library: read, written back byte for byte, and their JSON from kvs."""
import os
import shutil
import subprocess

import pytest

import pairset

from conftest import needs_json


def test_file_and_memory_samples_hold_the_same_set(data):
    with pairset.Set.read_file(data / "rich_set.kvs") as from_file, \
            pairset.Set.from_memory((data / "rich_set.mem").read_bytes()) as from_memory:
        assert len(from_file) > 0
        assert from_file.to_memory() == (data / "rich_set.mem").read_bytes()
        assert from_memory.to_memory() == (data / "rich_set.mem").read_bytes()
        types = {type_name for _, type_name, _ in from_file}
        assert {"VT_Kvs", "VT_KvsArray", "VT_String", "VT_Irange"} <= types


def test_a_written_file_is_the_sample_byte_for_byte(data, tmp_path):
    with pairset.Set.read_file(data / "rich_set.kvs") as s:
        s.write_file(tmp_path / "again.kvs")
    assert (tmp_path / "again.kvs").read_bytes() == (data / "rich_set.kvs").read_bytes()


def kvs_program():
    program = os.environ.get("PAIRSET_KVS") or shutil.which("kvs")
    if not program:
        pytest.skip("no kvs program (PAIRSET_KVS)")
    return program


@needs_json
def test_from_json_of_kvs_json_is_the_file(data):
    json_text = subprocess.run([kvs_program(), "json", str(data / "rich_set.kvs")], check=True,
                               capture_output=True, text=True).stdout
    with pairset.Set.from_json(json_text) as from_json, pairset.Set.read_file(data / "rich_set.kvs") as from_file:
        # The sample holds a set array with an element without a set, which
        # the deep comparison never finds equal: the images must be.
        assert from_json.to_memory() == from_file.to_memory()
        assert from_file.to_json() == json_text
