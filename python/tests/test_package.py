# SPDX-License-Identifier: MIT
"""What the package shows its users: stubs that match the module, and help
for every public call."""
import ast
import pathlib

import pairset


def stub_names():
    stub = pathlib.Path(pairset.__file__).with_name("_pairset.pyi")
    tree = ast.parse(stub.read_text())
    module, members = set(), set()
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and node.name == "Set":
            members = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
        elif isinstance(node, ast.FunctionDef):
            module.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            module.add(node.target.id)
    return module, members


def test_the_stubs_describe_every_public_call():
    assert (pathlib.Path(pairset.__file__).parent / "py.typed").exists()
    module, members = stub_names()
    assert {name for name in dir(pairset._pairset) if not name.startswith("_")} == module | {"Set"}
    public = {name for name in dir(pairset.Set) if not name.startswith("_")}
    special = {"__init__", "__enter__", "__exit__", "__len__", "__contains__", "__getitem__",
               "__delitem__", "__iter__", "__eq__"}
    assert public | special == members


def test_every_public_call_has_help():
    for name in dir(pairset.Set):
        if not name.startswith("_") or name in ("__getitem__", "__iter__", "__eq__"):
            assert (getattr(pairset.Set, name).__doc__ or "").strip(), name
    for name in pairset.__all__:
        assert (getattr(pairset, name).__doc__ or "").strip() or name == "TYPE_NAMES", name
    assert "with pairset.Set()" in pairset.__doc__
