#!/usr/bin/env python3
"""scripts/install-udev-rule.sh with a stand-in udevadm (and sudo) on PATH."""

import os
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "install-udev-rule.sh")
RULE = os.path.join(HERE, "udev", "70-yelk-plimb-camera-key.rules")


class InstallUdevRule(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        self.calls = os.path.join(self.root, "calls")
        self.rules = os.path.join(self.root, "rules.d")
        self.control = os.path.join(self.root, "control")
        # The commands the script needs, as small scripts of this folder (never
        # links to the machine's own, which a test's stand-in would overwrite),
        # and no udevadm unless a test adds it.
        for tool in ("sh", "dirname", "cmp", "install", "id"):
            real = shutil.which(tool, path="/usr/bin:/bin")
            self.assertIsNotNone(real, tool)
            self.write_tool(tool, 'exec %s "$@"\n' % real)
        self.write_tool("sudo", '"$@"\n')

    def tearDown(self):
        self.dir.cleanup()

    def write_tool(self, name, body):
        path = os.path.join(self.bin, name)
        if os.path.lexists(path):
            os.unlink(path)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, stat.S_IRWXU)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("#!/usr/bin/sh\n" + body)

    def add_udev(self):
        self.write_tool("udevadm", 'echo "$*" >> "%s"\n' % self.calls)
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(self.control)
        self.addCleanup(sock.close)

    def run_script(self):
        env = {"PATH": self.bin, "YP_UDEV_RULES_DIR": self.rules, "YP_UDEV_CONTROL": self.control}
        return subprocess.run(["sh", SCRIPT], env=env, capture_output=True, text=True)

    def udevadm_calls(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_without_udev_nothing_happens_quietly(self):
        # No udevadm at all, then udevadm without a running udev.
        for with_tool in (False, True):
            if with_tool:
                self.write_tool("udevadm", 'echo "$*" >> "%s"\n' % self.calls)
            done = self.run_script()
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout + done.stderr, "")
            self.assertFalse(os.path.exists(self.rules))
            self.assertEqual(self.udevadm_calls(), [])

    def test_installs_the_rule_and_reloads_once(self):
        self.add_udev()
        done = self.run_script()
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(RULE, encoding="utf-8") as a, open(os.path.join(self.rules, os.path.basename(RULE)),
                                                    encoding="utf-8") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(self.udevadm_calls(), ["control --reload", "trigger --subsystem-match=input --action=change"])
        # Installed already: nothing more.
        done = self.run_script()
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(self.udevadm_calls()), 2)

    def test_a_refused_install_is_told_and_does_not_fail_the_set_up(self):
        self.add_udev()
        os.makedirs(self.rules)
        os.chmod(self.rules, stat.S_IRUSR | stat.S_IXUSR)
        self.write_tool("install", "exit 1\n")
        done = self.run_script()
        self.assertEqual(done.returncode, 0)
        self.assertIn("could not be installed", done.stderr)
        self.assertEqual(self.udevadm_calls(), [])

    def test_the_rule_tags_input_devices_of_uvc_interfaces(self):
        with open(RULE, encoding="utf-8") as f:
            lines = [l for l in f.read().splitlines() if l and not l.startswith("#")]
        self.assertEqual(len(lines), 1)
        for key in ('SUBSYSTEM=="input"', 'DRIVERS=="uvcvideo"', 'TAG+="uaccess"'):
            self.assertIn(key, lines[0])
        # uaccess takes effect only in rules before the seat's late rules (73-).
        self.assertLess(os.path.basename(RULE), "73")


if __name__ == "__main__":
    unittest.main()
