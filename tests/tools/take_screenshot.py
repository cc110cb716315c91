#!/usr/bin/env python3
"""Takes the README's screenshot of the window: runs Mirvane on a private Xvfb and saves the
window as a PNG.

    python3 tests/tools/take_screenshot.py build/mirvane docs/screenshot.png

Needs Xvfb and xdotool, nothing else: Xvfb keeps its screen in a file (-fbdir), which this script
reads and crops to the window. There is no window manager, so the picture is the window's content:
the menu bar and the controls, without a title bar. Whatever Mirvane writes on standard output or
standard error is shown, since in normal use it writes nothing.
"""

import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise RuntimeError("no free display number")


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


def read_xwd(path):
    """The screen in Xvfb's XWD file, as (width, height, rows of RGB bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    for order in (">", "<"):
        fields = struct.unpack(order + "25I", data[:100])
        if fields[1] == 7:  # file version
            break
    else:
        raise RuntimeError("not an XWD file")
    header_size, _, _, _, width, height, _, byte_order = fields[:8]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel != 32:
        raise RuntimeError("expected a 24-bit screen stored in 32 bits per pixel")
    start = header_size + 12 * ncolors
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line : start + y * bytes_per_line + 4 * width]
        if byte_order == 0:  # least significant byte first: B G R X
            rgb = bytearray(3 * width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        else:  # X R G B
            rgb = bytearray(3 * width)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[1::4], line[2::4], line[3::4]
        rows.append(bytes(rgb))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: take_screenshot.py PATH/TO/mirvane OUTPUT.png")
    program, output = os.path.abspath(sys.argv[1]), sys.argv[2]
    number = free_display()
    display = f":{number}"
    with tempfile.TemporaryDirectory() as fbdir:
        xvfb = subprocess.Popen(
            ["Xvfb", display, "-screen", "0", "640x480x24", "-fbdir", fbdir, "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        app = None
        try:
            wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 10, "Xvfb")
            env = dict(os.environ, DISPLAY=display)
            app = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Mirvane$"],
                                    env=env, capture_output=True, text=True, timeout=20).stdout.split()[0]
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                                      capture_output=True, text=True, timeout=10).stdout
            g = dict(line.split("=", 1) for line in geometry.split())
            x, y, width, height = int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])
            # The pointer, which Xvfb draws into its screen, goes to a corner away from the window.
            subprocess.run(["xdotool", "mousemove", "639", "479"], env=env, timeout=10, check=True)
            time.sleep(1.0)  # the first paint, fonts included
            _, _, rows = read_xwd(os.path.join(fbdir, "Xvfb_screen0"))
            write_png(output, width, height, [row[3 * x : 3 * (x + width)] for row in rows[y : y + height]])
            print(f"{output}: {width} x {height} pixels")
        finally:
            if app:
                app.terminate()
                out, err = app.communicate(timeout=10)
                if out or err:
                    print(f"mirvane wrote: stdout={out!r} stderr={err!r}", file=sys.stderr)
            xvfb.terminate()
            xvfb.wait(timeout=10)


if __name__ == "__main__":
    main()
