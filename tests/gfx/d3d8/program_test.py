#!/usr/bin/env python3
"""stakovin.exe under Wine: headless runs of both layouts checked through their pictures and
state files, a window under Xvfb (title, client size, Esc), a broken terrain file, usage errors.

usage: program_test.py PATH/stakovin.exe   (run from the repository root; DISPLAY must name an
X server, WINEPREFIX a prefix of the build; scripts/test-windows sets both)
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

PROGRAM = None
WINE = shutil.which("wine64") or shutil.which("wine")


def run(args, cwd=None, timeout=180):
    return subprocess.run([WINE, PROGRAM] + args, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout)


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced: what the program writes. Returns (w, h, rows of RGBA)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + ": not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, path + ": unexpected PNG kind"
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    pixels = [[tuple(r[x * channels:x * channels + 3]) for x in range(width)] for r in rows]
    return width, height, pixels


def rotate_pair(a, b, angle):
    if a == 0.0 and b == 0.0:
        return a, b
    r, theta = math.hypot(a, b), math.atan2(a, b)
    return r * math.sin(theta + angle), r * math.cos(theta + angle)


def project(state, point):
    """Pixel of a world point under the state's camera (the program's view and projection)."""
    cam = state["camera"]

    def turn(v):
        x, y, z = v
        x, y = rotate_pair(x, y, cam["roll"])
        y, z = rotate_pair(y, z, cam["pitch"])
        x, z = rotate_pair(x, z, cam["yaw"])
        return x, y, z

    def norm(v):
        n = math.sqrt(sum(c * c for c in v))
        return tuple(c / n for c in v)

    def cross(a, b):
        return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

    z = norm(turn((0.0, 0.0, 1.0)))
    x = norm(cross(turn((0.0, 1.0, 0.0)), z))
    y = cross(z, x)
    d = [p - e for p, e in zip(point, cam["eye"])]
    cx, cy, cz = (sum(a * b for a, b in zip(d, axis)) for axis in (x, y, z))
    ys = 1.0 / math.tan(70.0 * 3.141592 / 180.0 / 2.0)
    xs = ys / (800.0 / 600.0)
    return (xs * cx / cz + 1.0) * 400.0, (1.0 - ys * cy / cz) * 300.0


class HeadlessLayouts(unittest.TestCase):
    runs = {}

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="stakovin_win_")
        for layout in (0, 1):
            png = os.path.join(cls.folder, "layout%d.png" % layout)
            state = os.path.join(cls.folder, "layout%d.json" % layout)
            result = run(["--headless", "--frames", "100", "--layout", str(layout), "--seed", "1",
                          "--screenshot", png, "--state", state])
            cls.runs[layout] = (result, png, state)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def load(self, layout):
        result, png, state = self.runs[layout]
        self.assertEqual(result.returncode, 0, result.stderr)
        w, h, pixels = read_png(png)
        self.assertEqual((w, h), (800, 600))
        with open(state) as f:
            return pixels, json.load(f)

    def test_player_box_is_drawn_in_the_middle(self):
        for layout in (0, 1):
            with self.subTest(layout=layout):
                pixels, state = self.load(layout)
                self.assertEqual(state["frame"], 100)
                box = state["boxes"][state["player_box"]]
                px, py = project(state, box["centre"])
                self.assertAlmostEqual(px, 400, delta=80)
                self.assertAlmostEqual(py, 300, delta=80)
                # Wood, not grass: red at least as strong as green around the box's centre.
                patch = [pixels[int(py) + dy][int(px) + dx] for dy in range(-4, 5) for dx in range(-4, 5)]
                red = sum(p[0] for p in patch) / len(patch)
                green = sum(p[1] for p in patch) / len(patch)
                self.assertGreaterEqual(red, green, "the player box's centre shows no wood")

    def test_terrain_is_textured_and_lit(self):
        for layout in (0, 1):
            with self.subTest(layout=layout):
                pixels, _ = self.load(layout)
                band = [p for row in pixels[480:600] for p in row[::3]]
                lum = [0.299 * r + 0.587 * g + 0.114 * b for r, g, b in band]
                mean = sum(lum) / len(lum)
                deviation = math.sqrt(sum((v - mean) ** 2 for v in lum) / len(lum))
                self.assertGreater(mean, 30)          # lit, not black
                self.assertGreater(deviation, 5)      # a texture, not a flat colour
                self.assertGreater(len(set(band)), 60)
                green = sum(1 for r, g, b in band if g > r and g > b)
                self.assertGreater(green, len(band) // 2, "the ground in front is not grass")

    def test_text_line_is_at_the_top_left(self):
        for layout in (0, 1):
            with self.subTest(layout=layout):
                pixels, _ = self.load(layout)

                def grey_text(x0, y0, x1, y1):
                    return sum(1 for row in pixels[y0:y1] for r, g, b in row[x0:x1]
                               if min(r, g, b) > 150 and max(r, g, b) - min(r, g, b) < 30)

                self.assertGreater(grey_text(10, 10, 140, 32), 30)   # "NNfps / Nms"
                self.assertGreater(grey_text(300, 10, 400, 32), 30)  # the player box's speed
                self.assertLess(grey_text(0, 0, 800, 9), 5)          # nothing above the line
                self.assertLess(grey_text(150, 10, 290, 32), 5)      # nothing between the two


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
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if WINE is None:
        sys.exit("program_test: neither wine64 nor wine is installed")
    unittest.main(verbosity=2)
