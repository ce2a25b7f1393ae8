#!/usr/bin/env python3
"""stakovin.exe under Wine: headless runs of both layouts, plain and with Shift held, whose
pictures and state files the shared picture checks judge (program_picture_check.exe, the checks
the Linux screenshot test runs); a window under Xvfb (title, client size, Esc), a broken terrain
file, usage errors.

usage: program_test.py PATH/stakovin.exe PATH/program_picture_check.exe   (run from the
repository root; DISPLAY must name an X server, WINEPREFIX a prefix of the build;
scripts/test-windows sets both)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
CHECKER = None
WINE = shutil.which("wine64") or shutil.which("wine")


def run(args, cwd=None, timeout=180):
    return subprocess.run([WINE, PROGRAM] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout)


def check_pictures(plain, shift):
    """The program's picture checks (tests/gfx/conformance/program_picture_checks.h), the same
    the Linux program's pictures get, run by the checker program on a plain run's picture and
    state file and on those of the same run with Shift held."""
    return subprocess.run([WINE, CHECKER] + list(plain) + list(shift), capture_output=True, text=True,
                          timeout=120)


class HeadlessLayouts(unittest.TestCase):
    runs = {}

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="stakovin_win_")
        shift_script = os.path.join(cls.folder, "shift.input")
        with open(shift_script, "w") as f:
            f.write("# Shift held from the first frame\n0 shift down\n")
        for layout in (0, 1):
            for shift in (False, True):
                name = "layout%d%s" % (layout, "_shift" if shift else "")
                png = os.path.join(cls.folder, name + ".png")
                state = os.path.join(cls.folder, name + ".json")
                result = run(["--headless", "--frames", "100", "--layout", str(layout), "--seed", "1",
                              "--screenshot", png, "--state", state]
                             + (["--input", shift_script] if shift else []))
                cls.runs[layout, shift] = (result, png, state)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_runs_end_normally_after_their_frames(self):
        for (layout, shift), (result, png, state) in sorted(self.runs.items()):
            with self.subTest(layout=layout, shift=shift):
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.exists(png))
                with open(state) as f:
                    self.assertEqual(json.load(f)["frame"], 100)

    def test_pictures_pass_the_program_picture_checks(self):
        for layout in (0, 1):
            with self.subTest(layout=layout):
                plain, shift = self.runs[layout, False], self.runs[layout, True]
                self.assertEqual(plain[0].returncode, 0, plain[0].stderr)
                self.assertEqual(shift[0].returncode, 0, shift[0].stderr)
                checked = check_pictures(plain[1:], shift[1:])
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                self.assertIn(" passed, 0 failed", checked.stdout)

    def test_the_checks_fail_the_pictures_swapped(self):
        # The Shift picture as the plain one: no wood at the player box, lines where faces
        # belong. The checker must say so under Wine too, not pass whatever it is given.
        plain, shift = self.runs[0, False], self.runs[0, True]
        checked = check_pictures(shift[1:], plain[1:])
        self.assertEqual(checked.returncode, 1, checked.stdout + checked.stderr)
        self.assertIn("FAIL Shift shows lines and no faces", checked.stdout)


class Failures(unittest.TestCase):
    def test_usage_errors_exit_with_two_naming_the_argument(self):
        for args, named in ((["--layout", "7"], "--layout"), (["--frames"], "--frames"),
                            (["--bogus"], "--bogus")):
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(named, result.stderr)
                self.assertIn("usage:", result.stderr)

    def test_broken_terrain_is_named_and_the_run_goes_on(self):
        folder = tempfile.mkdtemp(prefix="stakovin_win_data_")
        try:
            shutil.copytree("data", os.path.join(folder, "data"))
            with open(os.path.join(folder, "data", "test_map0.x"), "w") as f:
                f.write("xof 0302txt 0032\nMesh broken {\n  4;\n  0.0; 0.0;\n")
            shot = os.path.join(folder, "shot.png")
            result = run(["--headless", "--frames", "5", "--layout", "0", "--seed", "1", "--screenshot", shot],
                         cwd=folder)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("test_map0.x", result.stderr)
            self.assertTrue(os.path.exists(shot))
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def x_tool(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=30)


@unittest.skipUnless(os.environ.get("DISPLAY") and shutil.which("xdotool") and shutil.which("xwininfo"),
                     "needs an X display, xdotool and xwininfo")
class Windowed(unittest.TestCase):
    def test_window_has_its_title_and_client_size_and_a_held_esc_ends_the_run(self):
        program = subprocess.Popen([WINE, PROGRAM, "--layout", "0", "--seed", "1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            window = ""
            deadline = time.time() + 120
            while not window and time.time() < deadline and program.poll() is None:
                found = x_tool("xdotool", "search", "--onlyvisible", "--name", "^test stakovin$")
                window = found.stdout.split()[0] if found.stdout.split() else ""
                if not window:
                    time.sleep(0.5)
            self.assertTrue(window, "no window titled \"test stakovin\"")
            info = x_tool("xwininfo", "-id", window, "-tree").stdout
            self.assertIn('"test stakovin"', info)
            # Wine draws the frame and caption itself; the client area is the 800 x 600 child
            # window Direct3D draws into, or the window itself under a window manager.
            sizes = set()
            for line in info.splitlines():
                parts = line.split()
                for part in parts:
                    if "x" in part and "+" in part:
                        sizes.add(part.split("+")[0])
            geometry = x_tool("xwininfo", "-id", window).stdout
            for line in geometry.splitlines():
                if line.strip().startswith("-geometry"):
                    sizes.add(line.split()[1].split("+")[0].split("-")[0])
            self.assertIn("800x600", sizes, info)

            time.sleep(2)  # frames are running
            # Without a window manager the key goes where the pointer is.
            x_tool("xdotool", "mousemove", "--window", window, "400", "300")
            x_tool("xdotool", "keydown", "Escape")
            try:
                program.wait(timeout=30)
            finally:
                x_tool("xdotool", "keyup", "Escape")
            self.assertEqual(program.returncode, 0, program.stderr.read())
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    CHECKER = os.path.abspath(sys.argv.pop(1))
    if WINE is None:
        sys.exit("program_test: neither wine64 nor wine is installed")
    unittest.main(verbosity=2)
