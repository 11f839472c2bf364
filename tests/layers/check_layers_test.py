#!/usr/bin/env python3
"""scripts/check-layers on small source trees: what it must refuse, and where it says so."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check-layers")

CMAKE = """\
vantrel_layer(base)
vantrel_layer(middle base)
vantrel_layer(top middle base)
"""


class CheckLayersTest(unittest.TestCase):
    def run_check(self, files, cmake=CMAKE):
        with tempfile.TemporaryDirectory() as src:
            with open(os.path.join(src, "CMakeLists.txt"), "w", encoding="utf-8") as out:
                out.write(cmake)
            for layer in ("base", "middle", "top"):
                os.makedirs(os.path.join(src, layer))
            for path, text in files.items():
                with open(os.path.join(src, path), "w", encoding="utf-8") as out:
                    out.write(text)
            result = subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True,
                                    check=False)
            return result.returncode, result.stdout.replace(src + os.sep, "")

    # Each layer includes what it links, so the tree is sound.
    SOUND = {
        "base/b.h": "#pragma once\n",
        "middle/m.h": '#include "base/b.h"\n',
        "top/t.cpp": '#include <vector>\n#include "middle/m.h"\n#include "base/b.h"\n'
                     '#include "top/t.h"\n',
        "top/t.h": "#pragma once\n",
    }

    def test_a_sound_tree_passes(self):
        status, output = self.run_check(self.SOUND)
        self.assertEqual(status, 0, output)

    def test_faults_are_named_with_file_and_line(self):
        cases = [
            ("an include up the order",
             {"base/b.h": '#pragma once\n\n#include "top/t.h"\n'},
             "base/b.h:3: base includes from top"),
            ("a link nothing is included from",
             {"middle/m.h": "#pragma once\n"},
             "CMakeLists.txt:2: vantrel_middle links base but includes nothing from it"),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                files = dict(self.SOUND, **change)
                status, output = self.run_check(files)
                self.assertEqual(status, 1, output)
                self.assertIn(expected, output)

    def test_an_include_reached_only_through_another_layer(self):
        cmake = "vantrel_layer(base)\nvantrel_layer(middle base)\nvantrel_layer(top middle)\n"
        status, output = self.run_check(self.SOUND, cmake)
        self.assertEqual(status, 1, output)
        self.assertIn("top/t.cpp:3: top includes from base but reaches it only through another "
                      "layer", output)

    def test_a_header_kept_to_a_layer(self):
        cmake = CMAKE + "# check-layers: base/inner.h only from base middle\n"
        files = dict(self.SOUND, **{"base/inner.h": "", "middle/m2.h": '#include "base/inner.h"\n'})
        status, output = self.run_check(files, cmake)
        self.assertEqual(status, 0, output)
        files["top/t2.cpp"] = '#include "middle/m.h"\n#include "base/inner.h"\n'
        status, output = self.run_check(files, cmake)
        self.assertEqual(status, 1, output)
        self.assertIn("top/t2.cpp:2: top includes base/inner.h, which only base middle may include "
                      "(CMakeLists.txt:4)", output)

    def test_a_cycle_and_an_unknown_link_fail(self):
        cmake = ("vantrel_layer(base top)\nvantrel_layer(middle base)\n"
                 "vantrel_layer(top middle base nowhere)\n")
        status, output = self.run_check(self.SOUND, cmake)
        self.assertEqual(status, 1, output)
        self.assertIn("CMakeLists.txt:1: vantrel_base reaches itself through its links", output)
        self.assertIn("links 'nowhere', which no vantrel_layer line defines", output)

    def test_a_folder_without_a_layer_fails(self):
        cmake = "vantrel_layer(base)\nvantrel_layer(middle base)\n"
        status, output = self.run_check({"base/b.h": "", "middle/m.h": '#include "base/b.h"\n'},
                                        cmake)
        self.assertEqual(status, 1, output)
        self.assertIn("top: a folder no vantrel_layer line names", output)


if __name__ == "__main__":
    unittest.main()
