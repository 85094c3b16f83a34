#!/usr/bin/env python3
"""Checks a translation catalogue against its sources: lupdate reads the sources into a copy of
the catalogue, and every text it finds there must have a finished, non-empty translation. The
catalogue itself is left as it is. Exits 1 and lists the texts without one.

    check_catalogue.py --lupdate PATH --ts CATALOGUE FOLDER [FOLDER ...]

Entries that the sources no longer hold are listed as a note only: some texts are translated in
a context computed at run time, which lupdate cannot see."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--ts", required=True)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(args.ts))
        shutil.copyfile(args.ts, copy)
        run = subprocess.run([args.lupdate, "-silent", "-locations", "none", *args.folders, "-ts", copy],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print("lupdate failed:\n" + run.stdout, file=sys.stderr)
            return 2
        root = ET.parse(copy).getroot()

    missing, unused = [], []
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source")
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "unfinished"
            if kind in ("vanished", "obsolete"):
                unused.append((name, source))
            elif kind == "unfinished" or not (translation.text or "").strip():
                missing.append((name, source))

    for name, source in unused:
        print("note: %s [%s] %r is in the catalogue but not in the sources" % (args.ts, name, source))
    if missing:
        print("%s: %d text(s) without an English entry:" % (args.ts, len(missing)), file=sys.stderr)
        for name, source in missing:
            print("  [%s] %r" % (name, source), file=sys.stderr)
        return 1
    print("%s: every text has its English entry" % args.ts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
