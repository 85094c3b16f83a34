#!/usr/bin/env python3
"""Takes the README's pictures from the running program under an X server of its own (Xvfb),
fed by the simulated target: the main window with live curves, and the watch tree. Called by
scripts/pictures.sh after the build."""
import argparse
import os
import socket
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import orvane_e2e as e2e  # noqa: E402

# Lines for the console, sent as UDP commands so that it shows the local interpreter at work.
CONSOLE_LINES = ("read-var g_counter g_sine", "write-var g_setpoint=1500", "read-addr 0x20000700 16",
                 "read-var g_setpoint")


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


def run(session, out, name, visible_types, prepare=None, settle=6.0):
    session.write_project()
    keep_forms(session, visible_types)
    session.start_orvane(connect=True)
    e2e.wait_for("the program to connect",
                 lambda: session.tool("get-connection-status").get("connected") is True, 60, 0.5)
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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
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
    finally:
        session.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
