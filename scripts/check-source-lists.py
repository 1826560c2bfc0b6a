#!/usr/bin/env python3
"""Fails when a tracked C++ source is named by no CMake file that could build it.

The build lists its sources instead of globbing them, so a new file that nobody adds to a
list would silently not be compiled (and its tests not run). A source counts as listed when
a CMake file in one of its folders or above (the top level's include files in cmake/ with
it) names it by a path that ends the source's own path.
"""
import os
import re
import subprocess
import sys


def tracked(*patterns):
    return subprocess.run(["git", "ls-files", *patterns], check=True, capture_output=True, text=True).stdout.split()


def cmake_files_of(folder, all_cmake):
    files = [f for f in all_cmake if os.path.dirname(f) == folder and os.path.basename(f) == "CMakeLists.txt"]
    if folder == "":
        files += [f for f in all_cmake if f.startswith("cmake/") and f.endswith(".cmake")]
    return files


def is_listed(source, all_cmake, texts):
    name = os.path.basename(source)
    folder = os.path.dirname(source)
    while True:
        for cmake in cmake_files_of(folder, all_cmake):
            for token in re.findall(r"[\w./${}-]*" + re.escape(name) + r"\b", texts[cmake]):
                path = re.sub(r"^(\$\{[^}]*\}/)+", "", token)
                prefix = source[: -len(path)] if source.endswith(path) else None
                if prefix is not None and (prefix == "" or prefix.endswith("/")) and prefix.startswith(
                    folder + "/" if folder else ""
                ):
                    return True
        if folder == "":
            return False
        folder = os.path.dirname(folder)


def main():
    all_cmake = tracked("CMakeLists.txt", "*/CMakeLists.txt", "*.cmake")
    texts = {f: open(f, encoding="utf-8").read() for f in all_cmake}
    unlisted = [s for s in tracked("*.cpp", "*.cc") if not is_listed(s, all_cmake, texts)]
    for source in unlisted:
        print("  " + source)
    return 1 if unlisted else 0


if __name__ == "__main__":
    sys.exit(main())
