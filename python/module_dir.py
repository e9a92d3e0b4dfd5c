# SPDX-License-Identifier: MIT
"""Prints the folder, relative to the install prefix given as the argument,
where this interpreter looks for modules of that prefix: Debian's own
folders for /usr and /usr/local, the ordinary site-packages elsewhere."""
import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
if prefix == "/usr" and "deb_system" in schemes:
    scheme = "deb_system"
elif prefix == "/usr/local" and "posix_local" in schemes:
    scheme = "posix_local"   # its paths add the "local" to a base of /usr
else:
    scheme = "posix_prefix"
base = "/usr" if scheme == "posix_local" else prefix
path = sysconfig.get_path("platlib", scheme, vars={"platbase": base, "base": base})
print(os.path.relpath(path, prefix))
