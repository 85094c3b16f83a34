"""What the end-to-end tests share: the targets (the simulated target and the emulated firmware
in QEMU), a private home for the program's settings, an X server, the program itself, and a
direct reader of target memory through the agent's packet protocol."""
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "mcpclient"))
sys.path.insert(0, os.path.join(ROOT, "resources", "demo"))

import make_project  # noqa: E402
from mcp_client import McpClient, McpError, read_settings  # noqa: E402

# The console's UDP command port is fixed in the program.
UDP_PORT = 9123


class Skip(Exception):
    """What the run or a step leaves out, and why: the run then ends as skipped (77)."""


def wait_for(what, check, timeout=30.0, interval=0.1):
    """check() until it returns a true value; its value, or AssertionError naming what."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = check()
            if value:
                return value
        except (OSError, McpError, ValueError) as error:
            last_error = error
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s%s" % (
                timeout, what, (" (last error: %s)" % last_error) if last_error else ""))
        time.sleep(interval)


def _proc_net_address(text):
    """An address of /proc/net/udp or udp6 (hex, each 32-bit word in host order) as bytes."""
    words = [bytes.fromhex(text[i:i + 8]) for i in range(0, len(text), 8)]
    return b"".join(word[::-1] for word in words) if sys.byteorder == "little" else b"".join(words)


# Local addresses of a UDP socket that takes a datagram sent to 127.0.0.1: that address, the
# IPv4 wildcard, and in IPv6 the wildcard (which takes IPv4 unless the socket is IPv6-only,
# which /proc does not show) and the mapped 127.0.0.1.
_LOOPBACK_RECEIVERS = {bytes([127, 0, 0, 1]), bytes(4), bytes(16),
                       bytes(10) + b"\xff\xff" + bytes([127, 0, 0, 1])}


def udp_receivers(port):
    """The inodes of the sockets of this network that a datagram sent to 127.0.0.1 on the UDP
    port could reach; sockets of the port on other addresses (127.0.0.2, ::1) are not among
    them."""
    inodes = set()
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        try:
            with open(table, encoding="ascii") as f:
                next(f)
                for line in f:
                    fields = line.split()
                    address, port_text = fields[1].rsplit(":", 1)
                    if int(port_text, 16) == port and _proc_net_address(address) in _LOOPBACK_RECEIVERS:
                        inodes.add(fields[9])
        except OSError:
            pass
    return inodes


def process_sockets(pid):
    """The inodes of the sockets the process holds open."""
    inodes = set()
    folder = "/proc/%d/fd" % pid
    for name in os.listdir(folder):
        try:
            target = os.readlink(os.path.join(folder, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Process:
    """A child process with its output in a file; stopped with the process group's signal."""

    def __init__(self, args, log_path, env=None, cwd=None):
        self.args = args
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT, env=env,
                                     cwd=cwd, start_new_session=True)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def signal(self, sig):
        if self.alive():
            self.proc.send_signal(sig)

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, timeout=10):
        if self.alive():
            self.proc.terminate()
            if self.wait(timeout) is None:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


class AgentReader:
    """Reads and writes target memory over a connection of its own to the target's agent."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.seq = 0
        self.buffer = b""

    def close(self):
        self.sock.close()

    def _exchange(self, command, body):
        self.seq = (self.seq + 1) & 0xFF
        payload = bytes([command]) + body
        check = 0
        for b in payload:
            check ^= b
        self.sock.sendall(bytes([ord("h"), self.seq, len(payload), check]) + payload)
        while True:
            start = self.buffer.find(b"h")
            if start >= 0 and len(self.buffer) >= start + 4 \
                    and len(self.buffer) >= start + 4 + self.buffer[start + 2]:
                n = self.buffer[start + 2]
                frame = self.buffer[start:start + 4 + n]
                self.buffer = self.buffer[start + 4 + n:]
                if frame[1] == self.seq and frame[4] == command:
                    return frame[5:]
                continue
            chunk = self.sock.recv(4096)
            if not chunk:
                raise OSError("the target closed the connection")
            self.buffer += chunk

    def read(self, addr, size):
        data = self._exchange(1, struct.pack("<IB", addr, size))
        if len(data) != size:
            raise OSError("read of %d bytes at 0x%08x gave %d" % (size, addr, len(data)))
        return data


def read_symbols(path):
    """The simulated target's variable list: name -> (address, size)."""
    symbols = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[0].startswith("0x"):
                symbols[parts[3]] = (int(parts[0], 16), int(parts[1]))
    return symbols


class Session:
    """One test's world: a temporary folder that holds the program's settings, the project,
    the logs and the X server's socket, and the processes started in it."""

    def __init__(self, build, target):
        self.build = build
        self.target = target
        self.bin = os.path.join(build, "bin")
        self.dir = tempfile.mkdtemp(prefix="orvane-e2e-")
        self.home = os.path.join(self.dir, "home")
        self.tmp = os.path.join(self.dir, "tmp")
        os.makedirs(self.home)
        os.makedirs(self.tmp, mode=0o700)
        self.project = os.path.join(self.dir, "demo.orvane")
        self.sync_file = os.path.join(self.dir, "console.log")
        self.mcp_port = free_port()
        self.processes = []
        self.target_proc = None
        self.target_port = None
        self.symbols = {}
        self.xvfb = None
        self.display = None
        self.orvane = None
        self.runs = 0

    # --- targets -------------------------------------------------------------------------

    def start_target(self):
        if self.target == "sim":
            self.model = os.path.join(self.build, "tools", "simtarget", "simdemo.elf")
            simtarget = os.path.join(self.bin, "orvane_simtarget")
            for path in (self.model, simtarget):
                if not os.path.exists(path):
                    raise AssertionError("not built: " + path)
            symbols = os.path.join(self.dir, "symbols.txt")
            proc = self._spawn([simtarget, "--listen", "127.0.0.1:0", "--symbols", symbols],
                               "simtarget.log")
            text = wait_for("the simulated target to listen",
                            lambda: "listening on" in proc.output() and proc.output(), 20)
            line = next(l for l in text.splitlines() if "listening on" in l)
            self.target_port = int(line.rsplit(":", 1)[1].split()[0])
            wait_for("the symbol list", lambda: os.path.getsize(symbols) > 0, 10)
            self.symbols = read_symbols(symbols)
        else:
            qemu = shutil.which("qemu-system-arm")
            if not qemu:
                raise Skip("qemu-system-arm is not installed")
            self.model = os.path.join(self.build, "tools", "firmware", "firmware.elf")
            if not os.path.exists(self.model):
                raise Skip("the test firmware was not built (arm-none-eabi-gcc missing)")
            self.target_port = free_port()
            self.gdb_port = free_port()
            # The program reaches the firmware through QEMU's GDB stub (the probe link on the
            # GDB back end); the firmware's agent on the serial port is the test's own reader.
            proc = self._spawn([qemu, "-M", "mps2-an385", "-nographic", "-monitor", "none",
                                "-kernel", self.model, "-gdb", "tcp:127.0.0.1:%d" % self.gdb_port,
                                "-serial", "tcp:127.0.0.1:%d,server=on,wait=off" % self.target_port],
                               "qemu.log")
            wait_for("QEMU to listen", lambda: (self._listening(self.target_port)
                                                and self._listening(self.gdb_port)) or not proc.alive(), 30)
            if not proc.alive():
                raise AssertionError("QEMU ended: " + proc.output())
            self.symbols = make_project.elf_symbols(self.model)
        self.target_proc = proc

    @staticmethod
    def _listening(port):
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and int(fields[1].split(":")[1], 16) == port:
                    return True
        return False

    # --- the program ---------------------------------------------------------------------

    def env(self):
        env = dict(os.environ)
        env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": self.tmp,
            # The single-instance mailbox is keyed by a file in the temporary folder: a
            # folder of our own keeps this program apart from any other instance.
            "TMPDIR": self.tmp,
            "QT_LOGGING_RULES": "*.debug=false",
            "LANG": "C.UTF-8",
        })
        if self.display:
            env["DISPLAY"] = self.display
            env["QT_QPA_PLATFORM"] = "xcb"
        else:
            env.pop("DISPLAY", None)
            env["QT_QPA_PLATFORM"] = "offscreen"
        return env

    def settings_file(self):
        return os.path.join(self.home, "data", "orvane", "ini", "orvane.ini")

    def write_settings(self):
        """The MCP port and the UDP port, and for the emulated firmware the probe link's GDB
        back end; the API key and whether it is required are left to the program's defaults."""
        path = self.settings_file()
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write("[MCP]\nENA=1\nPORT=%d\n\n[UDP]\nENA=1\nBIND=127.0.0.1\n\n"
                    "[UPDATE]\nURL=http://127.0.0.1:9/\n" % self.mcp_port)
            if self.target == "qemu":
                f.write("\n" + make_project.probe_settings(self.gdb_port))
        os.chmod(path, 0o600)

    def mcp_client_process(self, *args):
        """tools/mcpclient as a process of its own in the session's home, as a user runs it:
        the port and the key come from the program's settings file. (exit code, stdout, stderr)."""
        script = os.path.join(ROOT, "tools", "mcpclient", "mcp_client.py")
        proc = subprocess.run([sys.executable, script] + list(args), env=self.env(), cwd=self.dir,
                              capture_output=True, text=True, timeout=60)
        return proc.returncode, proc.stdout, proc.stderr

    def write_project(self):
        names = make_project.TARGETS[self.target]
        self.counter, self.sine, self.extra = names["counter"], names["sine"], names["extra"]
        with open(make_project.template_path(self.target), encoding="utf-8") as f:
            text = make_project.fill(f.read(), self.model, self.target_port, self.target,
                                     self.sync_file)
        with open(self.project, "w", encoding="utf-8") as f:
            f.write(text)

    def start_xvfb(self):
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            return False
        read_end, write_end = os.pipe()
        proc = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            proc.kill()
            proc.wait()
            return False
        self.xvfb = proc
        self.display = ":" + number.decode().strip()
        return True

    def start_orvane(self, connect=True, extra_env=None):
        self.runs += 1
        args = [os.path.join(self.bin, "orvane"), self.project] + (["1"] if connect else [])
        env = self.env()
        env.update(extra_env or {})
        self.orvane = self._spawn(args, "orvane-%d.log" % self.runs, env=env, cwd=self.dir)
        self.mcp = McpClient(self.mcp_port, timeout=20)
        wait_for("the program's MCP server", self._mcp_up, 60, 0.25)
        # The service answers from before the project is read (a question of the load must not
        # keep agents out): the start is done once every window of the project is in place.
        wait_for("the project's windows", self._project_loaded, 60, 0.25)
        return self.orvane

    def _project_loaded(self):
        with open(self.project, "rb") as f:
            root = ET.fromstring(f.read())
        # The windows get-forms names: value, curve and parameter windows.
        wanted = {form.get("title") for form in root.iter("form") if form.get("type") in ("7", "8", "11")}
        result = self.mcp.call("get-forms", {})
        shown = set()
        for item in result.get("content", []):
            try:
                shown.add(json.loads(item.get("text", "")).get("name"))
            except (ValueError, AttributeError):
                pass
        return wanted <= shown

    def _mcp_up(self):
        if not self.orvane.alive():
            raise AssertionError("orvane ended with %s:\n%s" % (self.orvane.proc.returncode,
                                                                 self.orvane.output()[-3000:]))
        # The program makes the installation's key at its first start.
        self.mcp.api_key = read_settings(self.settings_file())[1] or ""
        self.mcp.initialize()
        return True

    def tool(self, name, arguments=None):
        """A tool's answer: the JSON of its text content (a list when it gave several)."""
        result = self.mcp.call(name, arguments)
        values = []
        for item in result.get("content", []):
            if item.get("type") == "text":
                try:
                    values.append(json.loads(item.get("text", "")))
                except ValueError:
                    values.append(item.get("text", ""))
        if result.get("isError"):
            raise AssertionError("tool %s %s failed: %s" % (name, arguments, values))
        return values[0] if len(values) == 1 else values

    def stop_orvane(self, timeout=60):
        """SIGTERM: the program closes as the system asks, saving its project."""
        self.orvane.signal(signal.SIGTERM)
        code = self.orvane.wait(timeout)
        if code is None:
            raise AssertionError("orvane did not end within %d s of SIGTERM:\n%s"
                                 % (timeout, self.orvane.output()[-3000:]))
        self.orvane.stop()
        return code

    def screenshot(self, name):
        path = os.path.join(self.dir, name)
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       check=True, env=self.env(), timeout=60)
        return path

    def _spawn(self, args, log, env=None, cwd=None):
        proc = Process(args, os.path.join(self.dir, log), env=env, cwd=cwd)
        self.processes.append(proc)
        return proc

    def close(self, keep=False):
        for proc in reversed(self.processes):
            proc.stop()
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if keep:
            print("kept for inspection: " + self.dir)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


class DirWatch:
    """inotify on one folder (Linux): the names created, written and closed in it, as they
    happen; the fastest way a test process learns that a file is being saved."""

    IN_MODIFY = 0x002
    IN_CLOSE_WRITE = 0x008
    IN_CREATE = 0x100
    IN_MOVED_TO = 0x080

    def __init__(self, directory):
        import ctypes
        import ctypes.util
        self.libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        mask = self.IN_MODIFY | self.IN_CLOSE_WRITE | self.IN_CREATE | self.IN_MOVED_TO
        if self.libc.inotify_add_watch(self.fd, os.fsencode(directory), mask) < 0:
            os.close(self.fd)
            raise OSError(ctypes.get_errno(), "inotify_add_watch")

    def events(self, timeout):
        """(mask, name) pairs that arrive within timeout seconds (at least one, unless none came)."""
        import select
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return []
        data = os.read(self.fd, 65536)
        out = []
        offset = 0
        while offset + 16 <= len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode("utf-8", "replace")
            out.append((mask, name))
            offset += 16 + length
        return out

    def close(self):
        os.close(self.fd)
