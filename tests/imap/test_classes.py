#!/usr/bin/env python3
"""The test classes a unittest script holds, one name a line, for CMake to give each one a
CTest entry of its own (each starts its own servers, so ctest -j runs them side by side).

    test_classes.py SCRIPT
"""
import importlib.util
import os
import sys
import unittest


def classes_of(script):
    sys.path.insert(0, os.path.dirname(os.path.abspath(script)))
    name = os.path.splitext(os.path.basename(script))[0]
    spec = importlib.util.spec_from_file_location(name, script)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    found = []

    def walk(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                walk(test)
            elif type(test).__name__ not in found:
                found.append(type(test).__name__)

    # The names as `SCRIPT ClassName` finds them: the module's own and those it imports.
    walk(unittest.defaultTestLoader.loadTestsFromModule(module))
    return found


if __name__ == "__main__":
    for name in classes_of(sys.argv[1]):
        print(name)
