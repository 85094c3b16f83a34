#!/usr/bin/env python3
"""Takes the README's pictures from the running program under an X server of its own (Xvfb),
fed by the simulated target: the main window with live curves, the watch tree, and the register
browser over the demo register description. Called by scripts/pictures.sh after the build."""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "resources", "demo"))

import make_project  # noqa: E402
import orvane_e2e as e2e  # noqa: E402

# Lines for the console, sent as UDP commands so that it shows the local interpreter at work.
CONSOLE_LINES = ("read-var g_counter g_sine", "write-var g_setpoint=1500", "read-addr 0x20000700 16",
                 "read-var g_setpoint")

# The register browser opens only from the navigator's "寄存器" row, by a double click; the
# row is found on the screen by its icon, as the navigator draws it (16 x 16).
REGISTERS_ICON = os.path.join(ROOT, "resources", "orvane", "images", "registers.png")
# Where the navigator docks: the left part of the main window.
NAVIGATOR_AREA = "480x700+0+0"
BROWSER_SIZE = (1320, 360)


def keep_forms(session, visible_types):
    """The demo project with only the windows of these form types shown."""
    tree = ET.parse(session.project)
    for form in tree.getroot().iter("form"):
        if form.get("visible") is not None:
            form.set("visible", "1" if int(form.get("type")) in visible_types else "0")
    tree.write(session.project, encoding="UTF-8", xml_declaration=True)


def shoot(session, out, name):
    raw = session.screenshot(name + "-raw.png")
    path = os.path.join(out, name + ".png")
    # The window sits on the X server's black background: trim it away.
    subprocess.run(["convert", raw, "-bordercolor", "black", "-border", "1", "-trim", "+repage",
                    "-strip", path], check=True, timeout=60)
    print("wrote " + path)
    return path


def start(session, visible_types):
    """The program on the demo project with only these windows shown, connected."""
    session.write_project()
    keep_forms(session, visible_types)
    session.start_orvane(connect=True)
    e2e.wait_for("the program to connect",
                 lambda: session.tool("get-connection-status").get("connected") is True, 60, 0.5)


def run(session, out, name, visible_types, prepare=None, settle=6.0):
    start(session, visible_types)
    if prepare:
        prepare(session)
    time.sleep(settle)
    shoot(session, out, name)
    session.stop_orvane()


def console_lines(session):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        for line in CONSOLE_LINES:
            udp.sendto(line.encode(), ("127.0.0.1", e2e.UDP_PORT))
            time.sleep(0.3)


def watch_tree(session):
    session.tool("add-var-to-form", {"formName": "数值0", "varNames": ["g_status", "g_gain"]})


def xdotool(session, *args, check=True):
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=check, env=session.env(),
                          capture_output=True, text=True, timeout=30).stdout


def find_icon(session, icon, area):
    """The screen position of the centre of the best match of icon within area (WxH+X+Y)."""
    screen = session.screenshot("navigator.png")
    region = os.path.join(session.dir, "navigator-area.png")
    small = os.path.join(session.dir, "icon.png")
    subprocess.run(["convert", screen, "-crop", area, "+repage", "-alpha", "off", region],
                   check=True, timeout=60)
    subprocess.run(["convert", icon, "-background", "white", "-alpha", "remove", "-resize", "16x16",
                    small], check=True, timeout=60)
    # compare prints "score (normalised) @ x,y" of the best match, and exits 1 for "not equal".
    done = subprocess.run(["compare", "-metric", "RMSE", "-subimage-search", region, small, "null:"],
                          capture_output=True, text=True, timeout=300)
    match = re.search(r"\(([0-9.eE+-]+)\) @ (\d+),(\d+)", done.stderr)
    if not match:
        raise AssertionError("compare found no match: " + done.stderr)
    score, x, y = float(match.group(1)), int(match.group(2)), int(match.group(3))
    if score > 0.2:
        raise AssertionError("the registers icon is not on the screen (best match %.3f)" % score)
    left, top = (int(v) for v in area.split("+")[1:3])
    return left + x + 8, top + y + 8


def open_register_browser(session):
    """Double-clicks the navigator's registers row; the register browser's window id."""
    x, y = find_icon(session, REGISTERS_ICON, NAVIGATOR_AREA)
    xdotool(session, "mousemove", "--sync", x, y, "click", "--repeat", 2, "--delay", 80, 1)
    # Its title names the chip whose description it loaded.
    found = e2e.wait_for("the register browser's window", lambda: xdotool(
        session, "search", "--onlyvisible", "--name", " - %s$" % make_project.SVD_CHIP, check=False
    ).split(), 20, 0.5)
    return found[0]


def register_browser(session, out):
    if not make_project.install_svd(os.path.join(session.build, "bin", "norvex_svd")):
        raise AssertionError("the demo register description could not be installed")
    start(session, {7})
    time.sleep(2.0)
    window = open_register_browser(session)
    xdotool(session, "windowsize", "--sync", window, *BROWSER_SIZE)
    xdotool(session, "windowfocus", "--sync", window)
    time.sleep(0.5)
    # The keyboard starts in the register tree: unfold both peripherals (the asterisk unfolds a
    # row with all below it) and go back to the top; then tick "寄存器全选" and " 自动刷新(ms)"
    # (every 100 ms).
    for key in ("Home", "asterisk", "End", "asterisk", "Home", "Tab", "space", "Tab", "Tab", "space"):
        xdotool(session, "key", "--window", window, key)
        time.sleep(0.2)
    time.sleep(2.0)
    first = shoot_window(session, window, "register-browser-1.png")
    time.sleep(1.0)
    second = shoot_window(session, window, "register-browser-2.png")
    if not values_moved(first, second):
        raise AssertionError("the register browser's values did not change within a second")
    path = os.path.join(out, "register-browser.png")
    subprocess.run(["convert", second, "-strip", path], check=True, timeout=60)
    print("wrote " + path)
    session.stop_orvane()


def shoot_window(session, window, name):
    path = os.path.join(session.dir, name)
    subprocess.run(["import", "-display", session.display, "-window", str(window), path],
                   check=True, env=session.env(), timeout=60)
    return path


def values_moved(first, second):
    """Whether the register tree differs between two pictures of the browser; the row of
    buttons below it, whose refresh time moves at every read, is left out."""
    width, height = BROWSER_SIZE
    crops = []
    for path in (first, second):
        crop = path[:-4] + "-tree.png"
        subprocess.run(["convert", path, "-crop", "%dx%d+0+0" % (width, height - 60), "+repage", crop],
                       check=True, timeout=60)
        crops.append(crop)
    # compare exits 0 for equal pictures, 1 for different ones, 2 on an error.
    done = subprocess.run(["compare", "-metric", "AE"] + crops + ["null:"], capture_output=True,
                          text=True, timeout=60)
    if done.returncode > 1:
        raise AssertionError("compare failed: " + done.stderr)
    return done.returncode == 1


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if not shutil.which("xdotool"):
        print("pictures: xdotool is not installed (Debian package xdotool)", file=sys.stderr)
        return 2
    session = e2e.Session(os.path.abspath(args.build), "sim")
    try:
        session.start_target()
        if not session.start_xvfb():
            print("pictures: Xvfb is not installed (Debian package xvfb)", file=sys.stderr)
            return 2
        session.write_settings()
        # Value window, curve window and console.
        run(session, args.out, "main-window", {4, 7, 8}, console_lines)
        # The value window alone, its structures unfolded.
        run(session, args.out, "watch-tree", {7}, watch_tree, settle=3.0)
        # The register browser over the demo register description, refreshing itself.
        register_browser(session, args.out)
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
