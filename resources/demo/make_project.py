#!/usr/bin/env python3
"""Fills the demo project template with the model file, the target's port and the names of
its counter and sine variables, and writes the project file; with --svd-folder it also puts the
demo register description and its register list into the program's description folder."""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))

# The two targets the demo runs against: the simulated target and the emulated firmware;
# extra: a variable the demo leaves out, for adding one by hand.
TARGETS = {
    "sim": {"counter": "g_counter", "sine": "g_sine", "extra": "g_status"},
    "qemu": {"counter": "g_cnt32", "sine": "g_sineF32", "extra": "g_feedback"},
}


def probe_settings(gdb_port):
    """The settings file's section that points the probe link at QEMU's GDB stub."""
    return "[PROBE]\nBACKEND=gdb\nHOST=127.0.0.1\nPORT=%d\n" % gdb_port


def write_probe_settings(path, gdb_port):
    """Puts probe_settings into the settings file at path in place of its section of that name;
    the rest of the file stays. A new file is for its owner only, as the program makes it."""
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            inside = False
            for line in f.read().splitlines():
                if line.strip().startswith("["):
                    inside = line.strip() == "[PROBE]"
                if not inside:
                    lines.append(line)
    while lines and not lines[-1].strip():
        lines.pop()
    text = "\n".join(lines + ([""] if lines else [])) + ("\n" if lines else "") + probe_settings(gdb_port)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)


def template_path(target):
    """The project template of a target: each carries its own windows and their layout."""
    return os.path.join(HERE, "demo-%s.orvane.in" % target)


def elf_symbols(path):
    """name -> (address, size) of the data objects in an ELF file's symbol table."""
    out = subprocess.run(["readelf", "-sW", path], check=True, capture_output=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 8 and parts[3] == "OBJECT":
            symbols[parts[7]] = (int(parts[1], 16), int(parts[2], 0))
    return symbols


# "@ADDR:<variable>@": the variable's address in the model file, where a window keeps one
# (the recorder's channels and trigger).
ADDRESS = re.compile(r'"@ADDR:(\w+)@"')


def fill_addresses(text, model):
    wanted = set(ADDRESS.findall(text))
    if not wanted:
        return text
    symbols = elf_symbols(model)
    missing = sorted(name for name in wanted if name not in symbols)
    if missing:
        raise ValueError("%s has no variable %s" % (model, ", ".join(missing)))
    return ADDRESS.sub(lambda m: '"0x%08X"' % symbols[m.group(1)][0], text)


def fill(template, model, port, target, sync_file=""):
    names = TARGETS[target]
    values = {
        "@MODEL@": model,
        "@PORT@": str(port),
        "@COUNTER@": names["counter"],
        "@SINE@": names["sine"],
        "@SYNC@": "1" if sync_file else "0",
        "@SYNCFILE@": sync_file,
    }
    text = template
    for key, value in values.items():
        # Every placeholder stands inside a double-quoted attribute.
        text = text.replace('"%s"' % key, quoteattr(value))
    leftover = [key for key in values if key in text]
    if leftover:
        raise ValueError("placeholders left outside attributes: " + ", ".join(leftover))
    return fill_addresses(text, model)


# The register browser and the register-variable tab offer only the known chip names; the
# demo description and its register list are installed as the files of the browser's default
# chip, in the folder where the program looks for descriptions ("norvex_svd" beside the program).
SVD_SOURCE = os.path.join(HERE, "simtarget.svd")
SVD_LIST_SOURCE = os.path.join(HERE, "simtarget.armsvd")
SVD_CHIP = "VX200"
SVD_MARK = b"orvane demo register"


def install_file(source, path):
    """Copies source to path; a file there that is not the demo's is left alone. Whether path
    now holds source."""
    if os.path.exists(path):
        if filecmp.cmp(source, path, shallow=False):
            return True
        with open(path, "rb") as f:
            if SVD_MARK not in f.read(4096):
                print("make_project: %s is not the demo's; left as it is" % path, file=sys.stderr)
                return False
    shutil.copyfile(source, path)
    return True


def install_svd(folder):
    """Copies the demo register description and its register list into the description folder
    as the files of SVD_CHIP (".svd" and ".armsvd"); files of that chip that are not the demo's
    are left alone. The description's path, or None when either was left alone."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, SVD_CHIP.lower() + ".svd")
    listed = install_file(SVD_LIST_SOURCE, os.path.join(folder, SVD_CHIP.lower() + ".armsvd"))
    return path if install_file(SVD_SOURCE, path) and listed else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--model", required=True, help="the target's ELF file with debug information")
    parser.add_argument("--port", required=True, type=int,
                        help="the target's TCP port on 127.0.0.1 (for qemu: its GDB stub's)")
    parser.add_argument("--target", choices=sorted(TARGETS), default="sim")
    parser.add_argument("--sync-file", default="", help="mirror the console into this file")
    parser.add_argument("--template", default="",
                        help="the project template (default: demo-<target>.orvane.in beside this script)")
    parser.add_argument("--out", required=True, help="the project file to write")
    parser.add_argument("--copy-model", action="store_true",
                        help="copy the model file beside the project and name the copy, as a "
                             "user's project folder keeps its firmware image")
    parser.add_argument("--probe-settings", default="",
                        help="the program's settings file: point its probe link at QEMU's GDB "
                             "stub on --port (section PROBE)")
    parser.add_argument("--svd-folder", default="",
                        help="the program's register description folder (norvex_svd beside the "
                             "program): install the demo description and register list there "
                             "as %s" % SVD_CHIP)
    args = parser.parse_args()
    if not 0 < args.port < 65536:
        parser.error("--port takes 1 to 65535")
    with open(args.template or template_path(args.target), encoding="utf-8") as f:
        template = f.read()
    model = os.path.abspath(args.model)
    if args.copy_model:
        copy = os.path.join(os.path.dirname(os.path.abspath(args.out)), os.path.basename(model))
        if not os.path.exists(copy) or not os.path.samefile(model, copy):
            shutil.copyfile(model, copy)
        model = copy
    text = fill(template, model, args.port, args.target,
                os.path.abspath(args.sync_file) if args.sync_file else "")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    if args.svd_folder:
        install_svd(args.svd_folder)
    if args.probe_settings:
        write_probe_settings(args.probe_settings, args.port)
    return 0


if __name__ == "__main__":
    sys.exit(main())
