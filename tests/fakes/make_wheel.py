#!/usr/bin/env python3
"""Makes a small pure-Python wheel for the tests' package index.

make_wheel.py OUT_DIR PROJECT VERSION MODULE
The wheel holds MODULE/__init__.py and the metadata pip needs; it prints the
wheel's path.
"""
import os
import sys
import zipfile

out, project, version, module = sys.argv[1:5]
dist = project.replace("-", "_")
info = f"{dist}-{version}.dist-info"
path = os.path.join(out, f"{dist}-{version}-py3-none-any.whl")
files = {
    f"{module}/__init__.py": f"VERSION = {version!r}\n",
    f"{info}/METADATA": f"Metadata-Version: 2.1\nName: {project}\nVersion: {version}\n",
    f"{info}/WHEEL": "Wheel-Version: 1.0\nGenerator: zarvo-tests\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
}
record = "".join(f"{name},,\n" for name in files) + f"{info}/RECORD,,\n"
with zipfile.ZipFile(path, "w") as z:
    for name, text in files.items():
        # A fixed date: the same inputs make the same bytes.
        z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), text)
    z.writestr(zipfile.ZipInfo(f"{info}/RECORD", (2020, 1, 1, 0, 0, 0)), record)
print(path)
