#!/usr/bin/env python3
"""Cases of scripts/check-layers.py on small trees made for each."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers.py")


class CheckLayers(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
            return done.returncode, done.stderr

    def test_one_way_tree_passes(self):
        code, err = self.run_on({
            "platform/base/Log.h": "#pragma once\n",
            "platform/win/Win.h": '#include "platform/base/Log.h"\n',
            "core/Core.h": '#include "platform/win/Win.h"\n#include <vector>\n',
            "canvas/View.cpp": '#include "core/Core.h"\n#include "View.h"\n',
            "canvas/View.h": "#pragma once\n",
        })
        self.assertEqual(code, 0, err)

    def test_cycle_is_printed_with_its_includes(self):
        code, err = self.run_on({
            "core/Core.h": '#include "canvas/View.h"\n',
            "canvas/View.h": "#pragma once\n",
            "canvas/View.cpp": '#include "output/Mark.h"\n',
            "output/Mark.h": '#include "core/Core.h"\n',
        })
        self.assertEqual(code, 1)
        self.assertIn("folder cycle: canvas -> output -> core -> canvas", err)
        self.assertIn("canvas/View.cpp includes output/Mark.h", err)
        self.assertIn("core/Core.h includes canvas/View.h", err)

    def test_platform_layers_are_nodes_of_their_own(self):
        code, err = self.run_on({
            "platform/dui/UI.cpp": '#include "platform/win/Win.h"\n',
            "platform/win/Win.h": '#include "platform/dui/UI.h"\n',
            "platform/dui/UI.h": "#pragma once\n",
        })
        self.assertEqual(code, 1)
        self.assertIn("folder cycle: platform/dui -> platform/win -> platform/dui", err)

    def test_platform_including_above_it_fails_without_a_cycle(self):
        code, err = self.run_on({
            "platform/dui/UI.cpp": '#include "core/LogWriter.h"\n',
            "core/LogWriter.h": "#pragma once\n",
        })
        self.assertEqual(code, 1)
        self.assertIn("platform/dui/UI.cpp: a platform layer includes core/LogWriter.h", err)
        self.assertNotIn("folder cycle", err)

    def test_tests_and_test_support_are_left_out(self):
        code, err = self.run_on({
            "core/Core.h": "#pragma once\n",
            "core/Core_test.cpp": '#include "main_window/Main.h"\n',
            "core/Core_fuzz.cpp": '#include "main_window/Main.h"\n',
            "core/Core_bench.cpp": '#include "main_window/Main.h"\n',
            "core/CoreTestSupport.h": '#include "main_window/Main.h"\n',
            "platform/dui/DuiTestSupport.h": '#include "core/Core.h"\n',
            "platform/store/testing/Fake.cpp": '#include "core/Core.h"\n',
            "main_window/Main.h": '#include "core/Core.h"\n',
        })
        self.assertEqual(code, 0, err)

    def test_a_test_api_inside_a_library_is_checked(self):
        code, err = self.run_on({
            "platform/dui/UITesting.cpp": '#include "core/LogWriter.h"\n',
            "core/LogWriter.h": "#pragma once\n",
        })
        self.assertEqual(code, 1)
        self.assertIn("UITesting.cpp", err)


if __name__ == "__main__":
    unittest.main()
