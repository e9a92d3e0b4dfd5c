# SPDX-License-Identifier: MIT
"""Several Python threads on the same sets; random nested sets through both
images and the JSON form."""
import os
import subprocess
import sys
import threading

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import pairset

from conftest import has_json

JSON = has_json()

KEY = 0x77


def test_threads_writing_reading_and_changing_one_set():
    shared = pairset.Set()
    for key in range(200):
        shared.put(key, "value %d" % key, "VT_String")
    failures = []
    stop = threading.Event()

    def writer():
        # Replaces one pair again and again while the others read the set.
        round_ = 0
        while not stop.is_set():
            with pairset.Set() as nested:
                nested.put(1, round_, "VT_Int")
                shared.put(KEY, [nested, None], "VT_KvsArray")
            round_ += 1

    def reader():
        try:
            for _ in range(150):
                with pairset.Set.from_memory(shared.to_memory()) as back:
                    assert len(back) in (200, 201)
                    assert back[5] == "value 5"
                items = list(shared)
                assert len(items) in (200, 201)
                view = shared.get(KEY)
                if view is not None and view[0] is not None:
                    view[0].get(1)    # may have been replaced meanwhile: raises, never crashes
        except pairset.BadSetError:
            pass
        except Exception as error:  # noqa: BLE001 - collected for the main thread
            failures.append(error)

    threads = [threading.Thread(target=writer)] + [threading.Thread(target=reader) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads[1:]:
        thread.join()
    stop.set()
    threads[0].join()
    shared.close()
    assert failures == []


def test_threads_with_sets_of_their_own(tmp_path):
    results = {}

    def work(index):
        with pairset.Set() as s:
            for key in range(100):
                s.put(key, [index, key], "VT_IntArray")
            path = tmp_path / f"set{index}.kvs"
            for _ in range(20):
                s.write_file(path)
                with pairset.Set.read_file(path) as back, pairset.Set.from_memory(s.to_memory()) as copy:
                    results.setdefault(index, []).append(back == s and copy == s)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(all(rounds) and len(rounds) == 20 for rounds in results.values()) and len(results) == 6


# ---- Random nested sets ------------------------------------------------------

keys = st.integers(0, 2**32 - 1).filter(lambda key: key != 0x000200B0)
u32 = st.integers(0, 2**32 - 1)
i32 = st.integers(-2**31, 2**31 - 1)
texts = st.text(st.characters(blacklist_categories=("Cs",), blacklist_characters="\0"), max_size=12)
ranges = st.tuples(i32, i32).map(lambda pair: pairset.Range(*pair))

SCALARS = {
    "VT_Bool": st.booleans(), "VT_Int": i32, "VT_Uint": u32, "VT_Symbol": u32, "VT_Time": u32,
    "VT_Mode": u32, "VT_Char": st.characters(max_codepoint=0xFFFF, blacklist_categories=("Cs",)),
    "VT_Irange": ranges, "VT_String": st.none() | texts,
    "VT_IntArray": st.lists(i32, max_size=4), "VT_UintArray": st.lists(u32, max_size=4),
    "VT_BoolArray": st.lists(st.booleans(), max_size=4), "VT_ByteArray": st.binary(max_size=6),
    "VT_IrangeArray": st.lists(ranges, min_size=1, max_size=3),
    "VT_StringArray": st.lists(st.none() | texts, max_size=3),
    "VT_ErrorArray": st.lists(u32, max_size=3),
}
scalar_pairs = st.one_of([st.tuples(st.just(name), values) for name, values in SCALARS.items()])


def pairs_of(children):
    """A set's pairs: (type, value), where nested sets are lists of pairs."""
    values = scalar_pairs | st.tuples(st.just("VT_Kvs"), children) | \
        st.tuples(st.just("VT_KvsArray"), st.lists(children, max_size=2))
    return st.dictionaries(keys, values, max_size=5).map(lambda pairs: list(pairs.items()))


sets = st.recursive(st.just([]), pairs_of, max_leaves=12)


def build(pairs, made):
    s = pairset.Set()
    made.append(s)
    for key, (type_name, value) in pairs:
        if type_name == "VT_Kvs":
            value = build(value, made)
        elif type_name == "VT_KvsArray":
            value = [build(element, made) for element in value]
        s.put(key, value, type_name)
    return s


def plain(s):
    return [(key, type_name, [plain(v) for v in value] if type_name == "VT_KvsArray"
             else plain(value) if type_name == "VT_Kvs" else value) for key, type_name, value in s]


def expected(pairs):
    return [(key, type_name, [expected(v) for v in value] if type_name == "VT_KvsArray"
             else expected(value) if type_name == "VT_Kvs" else value) for key, (type_name, value) in pairs]


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(sets)
def test_random_nested_sets_through_both_images_and_json(pairs):
    made = []
    try:
        s = build(pairs, made)
        assert plain(s) == expected(pairs)
        image = s.to_memory()
        readers = [pairset.Set.from_memory]
        if JSON:
            readers.append(lambda _: pairset.Set.from_json(s.to_json()))
        for read in readers:
            back = read(image)
            made.append(back)
            assert back == s
            assert plain(back) == expected(pairs)
            assert back.to_memory() == image
    finally:
        for each in made:
            each.close()


GIL_CHECK = r"""
import os, sys, threading
import pairset

fifo = sys.argv[1]
with pairset.Set() as s:
    s.put(1, b"x" * (4 << 20), "VT_ByteArray")   # far more than a pipe holds
    got = []
    reader = threading.Thread(target=lambda: got.append(len(open(fifo, "rb").read())))
    reader.start()
    s.write_file(fifo)      # blocks until the reader, a Python thread, has drained the pipe
    reader.join()
    print(got[0] > 4 << 20)
"""


def test_writing_a_file_lets_other_python_threads_run(tmp_path):
    # Held across the write, the interpreter lock would leave the reader
    # unable to drain the pipe, and both would wait for ever.
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    done = subprocess.run([sys.executable, "-c", GIL_CHECK, str(fifo)], capture_output=True, text=True,
                          timeout=120, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    assert done.stdout.strip() == "True", done.stderr
