# SPDX-License-Identifier: MIT
"""Builds the Python module with CMake: the library is built statically into
it, so the installed package needs no libpairset beside it (ACE comes from
the system). The version is the project's, read from CMakeLists.txt."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(pairset VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_SHARED_LIBS=OFF",
            "-DPAIRSET_BUILD_PYTHON=ON",
            "-DPAIRSET_BUILD_TESTS=OFF",
            "-DPAIRSET_BUILD_PROGRAMS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        try:
            import pybind11  # the pybind11 of the build requirements, where there is one
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(["cmake", "--build", str(build), "--target", "pairset_python", "-j", jobs], check=True)
        built = next(path for path in (build / "python" / "pairset").glob("_pairset*")
                     if path.suffix in (".so", ".pyd"))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["pairset"],
    package_dir={"pairset": "python/pairset"},
    package_data={"pairset": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("pairset._pairset", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
