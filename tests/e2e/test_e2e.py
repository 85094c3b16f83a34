#!/usr/bin/env python3
"""The real orvane process with the demo project against a live target: the simulated target
(--target sim) or the emulated firmware in QEMU (--target qemu). The steps run in order on one
set of processes; a missing tool skips the run, or the step that needs it, and a run that left
out any step ends with exit code 77 (skipped) unless a step failed."""
import argparse
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import traceback
import xml.etree.ElementTree as ET

import orvane_e2e as e2e
from orvane_e2e import wait_for

SKIP = 77


def project_forms(path):
    """type/title -> the variable names of each window in a project file."""
    with open(path, "rb") as f:
        return project_forms_of(f.read())


def project_forms_of(text):
    root = ET.fromstring(text)
    if root.tag != "orvane":
        raise AssertionError("project file with the root element %s" % root.tag)
    forms = {}
    for form in root.iter("form"):
        names = [v.get("name") for v in form.findall("var")]
        forms["%s/%s" % (form.get("type"), form.get("title"))] = names
    return forms


class Steps:
    def __init__(self, session, slowsync):
        self.s = session
        self.slowsync = slowsync
        self.value_form = "数值0"
        self.curve_form = "曲线0"

    # The target's memory, read past the program.
    def memory(self, name, fmt):
        addr, size = self.s.symbols[name]
        # The program holds the emulator's GDB stub; the firmware's agent answers on its
        # serial port as the simulated target's does on its socket.
        reader = e2e.AgentReader(self.s.target_port)
        try:
            return struct.unpack("<" + fmt, reader.read(addr, struct.calcsize(fmt)))[0]
        finally:
            reader.close()

    def read_var(self, name):
        value = self.s.tool("read-var", {"name": name})
        return float(value["value"])

    def connected(self):
        status = self.s.tool("get-connection-status")
        return status.get("connected") is True

    def step_values_move(self):
        """values reach the program: the counter moves on, the sine changes, and
        two pictures of the screen taken a second apart differ where the values are drawn"""
        wait_for("the program to connect", self.connected, 60, 0.5)
        first = wait_for("a first value of " + self.s.counter,
                         lambda: self.read_var(self.s.counter) or None, 30, 0.25)
        wait_for(self.s.counter + " to move on",
                 lambda: self.read_var(self.s.counter) > first, 30, 0.25)
        sines = set()
        for _ in range(5):
            sines.add(self.read_var(self.s.sine))
            time.sleep(0.2)
        assert len(sines) > 1, "%s stays at %s" % (self.s.sine, sines)
        text = str(self.s.tool("get-forms"))
        for title in (self.value_form, self.curve_form):
            assert title in text, "get-forms lacks %s: %s" % (title, text)
        if not self.s.display:
            raise e2e.Skip("no Xvfb: screen comparison left out")
        if not (shutil.which("import") and shutil.which("compare")):
            raise e2e.Skip("no ImageMagick: screen comparison left out")
        # Let the windows fill before the first picture.
        time.sleep(2)
        a = self.s.screenshot("screen-a.png")
        time.sleep(1)
        b = self.s.screenshot("screen-b.png")
        diff = subprocess.run(["compare", "-metric", "AE", a, b, os.path.join(self.s.dir, "diff.png")],
                              capture_output=True, text=True, timeout=60)
        changed = float(diff.stderr.split()[0]) if diff.stderr.strip() else 0
        assert changed > 200, "two pictures a second apart differ in %d pixels only" % changed
        return None

    def step_mcp_auth(self):
        """MCP wants the installation's API key, which the program made at its first start and
        keeps in its settings file for its owner only"""
        mode = os.stat(self.s.settings_file()).st_mode & 0o777
        assert mode == 0o600, "settings file mode %o" % mode
        key = e2e.read_settings(self.s.settings_file())[1]
        assert key and len(key) == 32 and all(c in "0123456789abcdef" for c in key), key
        for wrong in ("", "0" * 32):
            try:
                e2e.McpClient(self.s.mcp_port, wrong, timeout=20).initialize()
                raise AssertionError("the server took the key %r" % wrong)
            except e2e.McpError as error:
                assert "HTTP 401" in str(error), error
        with open(self.s.orvane.log_path, encoding="utf-8", errors="replace") as f:
            assert key not in f.read(), "the key is in the program's output"
        return None

    def step_mcp_client_runs(self):
        """tools/mcpclient, run again and again, each run numbering its calls from 1: every
        run's call is carried out (a fresh counter, a write that lands after another path
        wrote), never answered from another run's call"""
        def run(tool, arguments):
            code, output, errors = self.s.mcp_client_process("call", tool, json.dumps(arguments))
            assert code == 0, "mcp_client %s %s: exit %d\n%s%s" % (tool, arguments, code, output, errors)
            return json.loads(output)
        # As a module, as its docstring shows: the first call opens the client's session.
        module = e2e.McpClient.from_settings(self.s.settings_file(), timeout=20)
        read = module.call("read-var", {"name": self.s.counter})
        assert "value" in json.loads(read["content"][0]["text"]), read
        write = {"name": "g_setpoint", "value": "1111"}
        run("write-var", write)
        wait_for("g_setpoint = 1111 in the target", lambda: self.memory("g_setpoint", "i") == 1111, 20)
        self.s.tool("write-var", {"name": "g_setpoint", "value": "2222"})
        wait_for("g_setpoint = 2222 in the target", lambda: self.memory("g_setpoint", "i") == 2222, 20)
        run("write-var", write)
        wait_for("g_setpoint = 1111 again in the target", lambda: self.memory("g_setpoint", "i") == 1111, 20)

        def counter():
            result = run("read-var", {"name": self.s.counter})
            return float(json.loads(result["content"][0]["text"])["value"])
        first = counter()
        fmt = "I" if self.s.target == "sim" else "i"
        wait_for(self.s.counter + " to move on in the target", lambda: self.memory(self.s.counter, fmt) > first + 2, 30, 0.25)
        wait_for("a later run to read a newer " + self.s.counter, lambda: counter() > first, 30, 0.5)
        return None

    def step_mcp(self):
        """an MCP client reads and writes variables, adds a variable to a window, and the
        write lands in the target's memory"""
        tools = {t["name"] for t in self.s.mcp.list_tools()}
        for name in ("read-var", "write-var", "add-var-to-form", "run-seq-ticket"):
            assert name in tools, "tools/list lacks " + name
        self.s.tool("write-var", {"name": "g_setpoint", "value": "4321"})
        wait_for("g_setpoint = 4321 in the target", lambda: self.memory("g_setpoint", "i") == 4321, 20)
        wait_for("read-var g_setpoint to give 4321", lambda: self.read_var("g_setpoint") == 4321, 20)
        self.s.tool("add-var-to-form", {"formName": self.value_form, "varNames": [self.s.extra]})
        values = self.s.tool("read-var-list", {"names": [self.s.counter, "g_setpoint"]})
        assert "4321" in str(values), "read-var-list: %s" % values
        return None

    def step_ticket(self):
        """a ticket saved and run through MCP writes the target"""
        ticket = {"name": "e2e_write", "desc": "写设定值",
                  "steps": [{"desc": "写值", "actCondition": None, "actType": "写值",
                             "actObj": "g_setpoint=2468", "timeOut": 0, "timeDelay": 1}]}
        self.s.tool("save-seq-ticket", ticket)
        self.s.tool("run-seq-ticket", {"name": "e2e_write"})
        wait_for("the ticket's write in the target", lambda: self.memory("g_setpoint", "i") == 2468, 30)
        wait_for("the ticket to end",
                 lambda: self.s.tool("get-seq-exec-status").get("running") is False, 30, 0.5)
        return None

    def step_udp(self):
        """a UDP command on 127.0.0.1 reaches the console, which runs it"""
        command = "write-var g_setpoint=1357"
        # The port is fixed: a datagram is sent only while this run's program is the only one
        # that could receive it, never to another program of this machine (a developer's own,
        # connected to a live target). Sockets of the port on other addresses take nothing.
        def receivers():
            bound = e2e.udp_receivers(e2e.UDP_PORT)
            return bound & e2e.process_sockets(self.s.orvane.pid), bound
        if "监听UDP端口 %d 失败" % e2e.UDP_PORT in self.s.orvane.output():
            raise e2e.Skip("UDP port %d on 127.0.0.1 was held by another program when this one started"
                           % e2e.UDP_PORT)
        wait_for("the program to bind the UDP port", lambda: receivers()[0], 30, 0.25)
        own, bound = receivers()
        if bound - own:
            raise e2e.Skip("another program could receive datagrams sent to 127.0.0.1 port %d" % e2e.UDP_PORT)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.sendto(command.encode(), ("127.0.0.1", e2e.UDP_PORT))
            wait_for("the UDP command's write in the target",
                     lambda: self.memory("g_setpoint", "i") == 1357, 30, 0.25)

        def synced():
            with open(self.s.sync_file, encoding="utf-8", errors="replace") as f:
                return command in f.read()
        # The console shows the line and mirrors it into the project's sync file.
        wait_for("the command in the console's sync file", synced, 30, 0.25)
        return None

    def step_save_and_reopen(self):
        """the project is saved at close; started again with it, the same windows and
        variables come back"""
        before = self.s.tool("get-forms")
        code = self.s.stop_orvane()
        assert code == 0, "orvane ended with %s" % code
        first = project_forms(self.s.project)
        value_key = next((k for k in first if k.endswith("/" + self.value_form)), None)
        assert value_key, "no value window in the saved project: %s" % first
        assert self.s.extra in first[value_key], \
            "the saved value window lacks %s: %s" % (self.s.extra, first)
        curve_key = next((k for k in first if k.endswith("/" + self.curve_form)), None)
        assert curve_key and set(first[curve_key]) >= {self.s.sine, self.s.counter}, first
        self.s.start_orvane(connect=True)
        wait_for("the program to connect again", self.connected, 60, 0.5)
        after = self.s.tool("get-forms")
        assert after == before, "windows before %s, after %s" % (before, after)
        wait_for("values after the new start", lambda: self.read_var(self.s.counter) > 0, 30, 0.25)
        self.s.stop_orvane()
        second = project_forms(self.s.project)
        assert second == first, "saved again:\n%s\nfirst:\n%s" % (second, first)
        return None

    def step_kill_during_save(self):
        """kill -9 during a project save leaves the previous project file intact"""
        if not self.slowsync:
            raise e2e.Skip("the flush-holding library was not given (--slowsync)")
        base = os.path.basename(self.s.project)
        mark = os.path.join(self.s.tmp, "flushing")
        # The save writes the new text to a temporary file beside the project (unnamed while
        # it is written, where the system allows), flushes it and only then renames it over the
        # project. The preloaded library holds the flush; the kill comes while it waits.
        hold = {"LD_PRELOAD": self.slowsync, "ORVANE_SLOWSYNC_MS": "3000",
                "ORVANE_SLOWSYNC_MARK": mark,
                "ORVANE_SLOWSYNC_MATCH": "%s/#:%s/%s." % (self.s.dir, self.s.dir, base)}
        for attempt in range(2):
            with open(self.s.project, "rb") as f:
                previous = f.read()
            if os.path.exists(mark):
                os.remove(mark)
            self.s.start_orvane(connect=attempt == 1, extra_env=hold)
            if attempt == 1:
                wait_for("the program to connect", self.connected, 60, 0.5)
            self.s.orvane.signal(signal.SIGTERM)
            wait_for("the save's flush", lambda: os.path.exists(mark), 60, 0.005)
            self.s.orvane.signal(signal.SIGKILL)
            self.s.orvane.wait(10)
            self.s.orvane.stop()
            with open(self.s.project, "rb") as f:
                now = f.read()
            assert now == previous, "attempt %d: the project file changed:\n%s" % (
                attempt, now[:400].decode("utf-8", "replace"))
            leftovers = [n for n in os.listdir(self.s.dir) if n.startswith(base + ".")]
            project_forms_of(previous)
        # Started once more, the program opens the kept project and saves it whole.
        self.s.start_orvane(connect=False)
        self.s.stop_orvane()
        assert project_forms(self.s.project) == project_forms_of(previous)
        return "temporary files left beside the project: %s" % leftovers if leftovers else None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the build directory")
    parser.add_argument("--target", choices=("sim", "qemu"), default="sim")
    parser.add_argument("--keep", action="store_true", help="keep the session folder")
    parser.add_argument("--slowsync", default="", help="the flush-holding library (orvane_e2e_slowsync.so)")
    args = parser.parse_args()

    orvane = os.path.join(args.build, "bin", "orvane")
    if not os.path.exists(orvane):
        print("SKIP: %s is not built" % orvane)
        return SKIP
    session = e2e.Session(os.path.abspath(args.build), args.target)
    failed = False
    try:
        try:
            session.start_target()
        except e2e.Skip as skip:
            print("SKIP: %s" % skip)
            return SKIP
        if not session.start_xvfb():
            print("note: Xvfb is not installed; the program runs offscreen and the screen is not compared")
        session.write_settings()
        session.write_project()
        session.start_orvane(connect=True)
        steps = Steps(session, os.path.abspath(args.slowsync) if args.slowsync else "")
        skipped = False
        for name in ("step_values_move", "step_mcp_auth", "step_mcp_client_runs", "step_mcp", "step_ticket", "step_udp",
                     "step_save_and_reopen", "step_kill_during_save"):
            method = getattr(steps, name)
            title = " ".join(method.__doc__.split())
            started = time.monotonic()
            try:
                note = method()
                print("PASS %s (%.1f s)%s: %s" % (name, time.monotonic() - started,
                                                  " [%s]" % note if note else "", title))
            except e2e.Skip as skip:
                skipped = True
                print("SKIP %s: %s [%s]" % (name, title, skip))
            except Exception:  # noqa: BLE001 - every failure is reported and the run goes on
                failed = True
                print("FAIL %s: %s" % (name, title))
                traceback.print_exc(file=sys.stdout)
                if session.orvane and not session.orvane.alive():
                    print("orvane's output:\n" + session.orvane.output()[-4000:])
                # The later steps need a running program.
                if session.orvane is None or not session.orvane.alive():
                    session.start_orvane(connect=True)
        # A step left out is no pass: the run shows as skipped, its output says what ran.
        return 1 if failed else SKIP if skipped else 0
    finally:
        session.close(keep=args.keep or failed)


if __name__ == "__main__":
    sys.exit(main())
