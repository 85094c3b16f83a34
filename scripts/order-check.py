#!/usr/bin/env python3
"""Checks that every test function sets up what it needs: each Qt Test program of the build
runs once with its functions in reverse order and once per function alone, in the environment
CTest gives it (the functions CTest runs apart are run alone only). A run passes, or skips
(status 77 through cmake/qtestrun.sh); anything else is reported with its output's failures.

    scripts/order-check.py [--build DIR] [--jobs N] [REGEX]   REGEX picks programs by name"""
import argparse
import json
import os
import re
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def programs(build, pattern):
    """name -> (program, apart functions, environment, working folder, timeout, resource locks)
    of the Qt Test programs CTest runs through qtestrun.sh."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if len(command) < 4 or not command[1].endswith("qtestrun.sh") or command[2] == "--alone":
            continue
        if not re.search(pattern, test["name"]):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        env = dict(os.environ)
        env.update(item.split("=", 1) for item in properties.get("ENVIRONMENT", []) if "=" in item)
        found[test["name"]] = (command[2], [f for f in command[3].split(":") if f], env,
                               properties.get("WORKING_DIRECTORY", build), float(properties.get("TIMEOUT", 300)),
                               properties.get("RESOURCE_LOCK", []))
    return found


def functions(program, env):
    listing = subprocess.run([program, "-functions"], capture_output=True, text=True, env=env, timeout=60)
    return [line.strip()[:-2] for line in listing.stdout.splitlines() if line.strip().endswith("()")]


def run(program, names, env, cwd, timeout):
    """(status, failure lines) of one run of the program with these functions, in this order."""
    try:
        proc = subprocess.run([program] + names, capture_output=True, text=True, env=env, cwd=cwd,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return "timed out", []
    status = proc.returncode
    if status == 0 and re.search(r"^SKIP   : ", proc.stdout, re.M):
        status = 77
    lines = [l for l in (proc.stdout + proc.stderr).splitlines() if l.startswith(("FAIL!", "   Loc:", "QFATAL"))]
    return status, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("ORVANE_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("pattern", nargs="?", default=".")
    args = parser.parse_args()

    locks = {}
    guard = threading.Lock()
    failures = []

    def check(name, entry):
        program, apart, env, cwd, timeout, resources = entry
        with guard:
            held = [locks.setdefault(r, threading.Lock()) for r in sorted(resources)]
        for lock in held:
            lock.acquire()
        try:
            every = functions(program, env)
            kept = [f for f in every if f not in apart]
            runs = [("reversed", list(reversed(kept)))] if len(kept) > 1 else []
            runs += [(f + " alone", [f]) for f in every]
            for label, names in runs:
                status, lines = run(program, names, env, cwd, timeout)
                if status not in (0, 77):
                    with guard:
                        failures.append((name, label, status, lines))
                        print("FAIL %s, %s: status %s" % (name, label, status), flush=True)
                        for line in lines[:20]:
                            print("    " + line, flush=True)
            with guard:
                print("done %s (%d runs)" % (name, len(runs)), flush=True)
        finally:
            for lock in reversed(held):
                lock.release()

    found = programs(args.build, args.pattern)
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for future in [pool.submit(check, name, entry) for name, entry in sorted(found.items())]:
            future.result()
    print("\n%d programs checked; %d runs failed" % (len(found), len(failures)))
    for name, label, status, _ in failures:
        print("  %s, %s: status %s" % (name, label, status))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
