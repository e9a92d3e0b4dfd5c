#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds a set of options for a test call, writes it to a file, to a
memory image and to JSON, reads them back, compares, changes and walks the
sets."""
import os
import tempfile

import pairset

CALLING_NUMBER = 0x0A000001
MEDIA = 0x0A000002
TIMEOUTS = 0x0A000003
PORTS = 0x0A000004
CPA = 0x0A000005

with pairset.Set() as options:
    options.put(CALLING_NUMBER, "+44 20 7946 0000", "VT_String")
    options.put(MEDIA, ["audio", "video"], "VT_StringArray")
    options.put(TIMEOUTS, [30, 60], "VT_IntArray")
    options.put(PORTS, pairset.Range(5060, 5080), "VT_Irange")
    with pairset.Set() as cpa:
        cpa.put(1, True, "VT_Bool")
        cpa.put(2, 4000, "VT_Uint")
        options.put(CPA, cpa, "VT_Kvs")      # the set is copied into the pair

    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "options.kvs")
    options.write_file(path)
    with pairset.Set.read_file(path) as from_file:
        print("file read back equal:", from_file == options)

    image = options.to_memory()
    with pairset.Set.from_memory(image) as from_memory:
        print("memory image of", len(image), "bytes read back equal:", from_memory == options)
        from_memory[CPA].put(2, 5000, "VT_Uint")  # changes the set the pair owns
        print("after a change equal:", from_memory == options)

    text = options.to_json()                 # the JSON form of kvs json, for a ticket
    with pairset.Set.from_json(text) as from_json:
        print("JSON of", len(text.splitlines()), "lines read back equal:", from_json == options)

    for key, type_name, value in options:
        if isinstance(value, pairset.Set):
            value = dict((k, v) for k, _, v in value)
        print(f"{key:#010x} {type_name:<15} {value}")

    try:
        options[0x0BADBAD0]
    except KeyError as error:
        print(f"error: {error.error_name} {error.error:#010x}")
    os.remove(path)
    os.rmdir(folder)
