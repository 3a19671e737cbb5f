"""What the desktop tests share: a virtual display, the real program in a scratch install folder,
real input through XTest, and screenshots read back as pixels.

The program is copied into a scratch install folder whose bundled Python is a small wrapper around
the service stand-in, so the shell launches, supervises and stops a real service tree. When a test
runs as root it moves into its own network namespace first, so port 9410 and the virtual display
never meet anything else running on the machine.

A test file subclasses `DesktopCase` and ends with `desktop_harness.main(__doc__)`; it is run as

    TEST.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER
"""

import contextlib
import ctypes
import json
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SKIP = 77
XK_RETURN = 0xFF0D
XK_SHIFT_L = 0xFFE1


def enter_own_network() -> None:
    if os.environ.get("QUILLMOOR_DESKTOP_TEST_NETNS") == "1":
        return
    can = os.geteuid() == 0 and shutil.which("unshare") and shutil.which("ip") and \
        subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode == 0
    if can:
        env = dict(os.environ, QUILLMOOR_DESKTOP_TEST_NETNS="1")
        cmd = ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh", sys.executable, *sys.argv]
        sys.exit(subprocess.run(cmd, env=env).returncode)
    with socket.socket() as s:
        if s.connect_ex(("127.0.0.1", 9410)) == 0:
            print("port 9410 is in use and no private network namespace is available; skipping")
            sys.exit(SKIP)


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Display:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                         "-nolisten", "tcp"], pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.name = ":" + pipe.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(10)

    def screenshot(self, path: str) -> None:
        subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True, timeout=30)

    def window_ids(self, title: str, min_width: int) -> list:
        # GTK also keeps a small unmapped leader window under the same title; only real windows count.
        tree = subprocess.run(["xwininfo", "-display", self.name, "-root", "-children"], capture_output=True,
                              text=True, check=True).stdout
        return [line.split()[0] for line in tree.splitlines()
                if f'"{title}"' in line and (m := re.search(r"\)\s+(\d+)x", line)) and int(m.group(1)) >= min_width]

    def window_icons(self, title: str, min_width: int) -> list:
        """The window's icons as (width, height, ARGB pixels), from its _NET_WM_ICON property."""
        ids = self.window_ids(title, min_width)
        text = subprocess.run(["xprop", "-display", self.name, "-id", ids[0], "-notype", "32c", "_NET_WM_ICON"],
                              capture_output=True, text=True, check=True).stdout
        numbers = [int(v) for v in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
        icons = []
        while len(numbers) >= 2:
            width, height = numbers[0], numbers[1]
            icons.append((width, height, numbers[2:2 + width * height]))
            numbers = numbers[2 + width * height:]
        return icons

    def application_windows(self, title: str, min_width: int) -> int:
        return len(self.window_ids(title, min_width))


@contextlib.contextmanager
def x_connection(display: str):
    """Xlib and XTest with a connection to the display, closed again on the way out."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
    x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open the display " + display)
    try:
        yield x11, xtest, connection
    finally:
        x11.XCloseDisplay(connection)


def close_window(display: str, window_id: int) -> None:
    """Asks the window to close as a window manager does when its close button is pressed."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    with x_connection(display) as (x11, _, connection):
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(ClientMessage)]
        event = ClientMessage(type=33, window=window_id, format=32,
                              message_type=x11.XInternAtom(connection, b"WM_PROTOCOLS", 0))
        event.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(connection, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(connection)


def click(display: str, x: int, y: int) -> None:
    """A primary-button click at a point of the screen, as the user's mouse makes it."""
    with x_connection(display) as (x11, xtest, connection):
        xtest.XTestFakeMotionEvent(connection, -1, x, y, 0)
        x11.XFlush(connection)
        time.sleep(0.3)
        xtest.XTestFakeButtonEvent(connection, 1, 1, 0)
        xtest.XTestFakeButtonEvent(connection, 1, 0, 50)
        x11.XFlush(connection)


def type_text(display: str, text: str) -> None:
    """Types plain ASCII text key by key, with Shift where the keyboard map needs it; "\\n" is Enter."""
    with x_connection(display) as (x11, xtest, connection):
        shift = x11.XKeysymToKeycode(connection, XK_SHIFT_L)
        for char in text:
            if char == "\n":
                keysym = XK_RETURN
            elif " " <= char <= "~":
                # Printable ASCII characters are their own keysyms.
                keysym = ord(char)
            else:
                raise ValueError(f"type_text types plain ASCII only, not {char!r}")
            code = x11.XKeysymToKeycode(connection, keysym)
            if code == 0:
                raise AssertionError(f"the display's keyboard map has no key for {char!r}")
            shifted = x11.XkbKeycodeToKeysym(connection, code, 0, 0) != keysym
            if shifted:
                xtest.XTestFakeKeyEvent(connection, shift, 1, 0)
            xtest.XTestFakeKeyEvent(connection, code, 1, 0)
            xtest.XTestFakeKeyEvent(connection, code, 0, 0)
            if shifted:
                xtest.XTestFakeKeyEvent(connection, shift, 0, 0)
            x11.XFlush(connection)
            # A person's pace: the web view sees every key on its own.
            time.sleep(0.03)


def dark(colour: tuple) -> bool:
    return max(colour) < 60


def light(colour: tuple) -> bool:
    return min(colour) > 225


def colourful(colour: tuple) -> bool:
    return max(colour) - min(colour) > 60


# Keys `press_keys` knows by name.
KEYSYMS = {"Tab": 0xFF09, "Return": XK_RETURN, "Escape": 0xFF1B, "Left": 0xFF51, "Up": 0xFF52, "Right": 0xFF53,
           "Down": 0xFF54}


def press_keys(display: str, names: list) -> None:
    """Presses and releases named keys ("Tab", "Down", …) one after another, at a person's pace."""
    with x_connection(display) as (x11, xtest, connection):
        for name in names:
            code = x11.XKeysymToKeycode(connection, KEYSYMS[name])
            if code == 0:
                raise AssertionError(f"the display's keyboard map has no key {name}")
            xtest.XTestFakeKeyEvent(connection, code, 1, 0)
            xtest.XTestFakeKeyEvent(connection, code, 0, 0)
            x11.XFlush(connection)
            time.sleep(0.25)


def pixel(path: str, x: int, y: int) -> tuple:
    text = subprocess.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"], capture_output=True,
                          text=True, check=True).stdout
    match = re.search(r"\((\d+),(\d+),(\d+)", text)
    if not match:
        raise AssertionError(f"unexpected pixel text {text!r}")
    return tuple(int(v) for v in match.groups())


class Screenshot:
    """A screenshot's pixels, read once, for checks over whole regions."""

    def __init__(self, path: str):
        self.path = path
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        if not header:
            raise AssertionError(f"{path} did not convert to an 8-bit picture")
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = data[header.end():]

    def pixel(self, x: int, y: int) -> tuple:
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def points(self, box: tuple, step: int = 1):
        left, top, right, bottom = box
        for y in range(top, bottom, step):
            for x in range(left, right, step):
                yield x, y

    def share(self, box: tuple, test, step: int = 2) -> float:
        """The share of the box's pixels (sampled every `step`) whose colour passes `test`."""
        points = list(self.points(box, step))
        return sum(1 for x, y in points if test(self.pixel(x, y))) / len(points)

    def colours(self, box: tuple, step: int = 2) -> int:
        return len({self.pixel(x, y) for x, y in self.points(box, step)})

    def changed(self, other: "Screenshot", box: tuple, step: int = 2) -> float:
        """The share of the box's pixels that differ from the other screenshot's."""
        points = list(self.points(box, step))
        return sum(1 for x, y in points if self.pixel(x, y) != other.pixel(x, y)) / len(points)


class Program:
    """One run of the desktop program, with its output collected line by line."""

    def __init__(self, env: dict):
        self.process = subprocess.Popen([env["QM_PROGRAM"]], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, errors="replace")
        self.stdout, self.stderr = [], []
        self._threads = [threading.Thread(target=self._pump, args=(self.process.stdout, self.stdout), daemon=True),
                         threading.Thread(target=self._pump, args=(self.process.stderr, self.stderr), daemon=True)]
        for t in self._threads:
            t.start()

    @staticmethod
    def _pump(stream, lines):
        for line in stream:
            lines.append(line.rstrip("\n"))

    def wait_for_line(self, prefix: str, timeout: float = 90) -> str:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            # WebKit writes the page's console to one stream or the other depending on its version.
            for line in list(self.stdout) + list(self.stderr):
                if prefix in line:
                    return line[line.index(prefix) + len(prefix):]
            if self.process.poll() is not None:
                break
            time.sleep(0.2)
        raise AssertionError(f"no {prefix!r} line; stderr:\n" + "\n".join(self.stderr))

    def wait_for_stderr(self, text: str, timeout: float = 10) -> bool:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(text in line for line in self.stderr):
                return True
            time.sleep(0.1)
        return False

    def end(self, sig=None, timeout: float = 30) -> int:
        if sig is not None:
            self.process.send_signal(sig)
        code = self.process.wait(timeout)
        for t in self._threads:
            t.join(5)
        # A service that outlived the program may still hold its output open; closing a stream
        # under a reader that is still blocked on it would hang.
        if not any(t.is_alive() for t in self._threads):
            self.process.stdout.close()
            self.process.stderr.close()
        return code


def processes_with(marker: str) -> list:
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if marker.encode() in f.read().split(b"\0"):
                    with open(f"/proc/{pid}/cmdline", "rb") as c:
                        found.append((int(pid), c.read().replace(b"\0", b" ").decode(errors="replace")))
        except OSError:
            pass
    return found


def read_bench_marks(path: str) -> list:
    """The marks a benchmark run's program wrote to `path` so far (one JSON object a line)."""
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def wait_for_bench_mark(path: str, name: str, ended, timeout: float):
    """The first mark called `name`, or None once `ended()` is true or `timeout` seconds passed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for mark in read_bench_marks(path):
            if mark.get("name") == name:
                return mark
        if ended():
            return None
        time.sleep(0.05)
    return None


class DesktopCase(unittest.TestCase):
    """A scratch install and data folder, a virtual display and a private desktop environment for
    one test class. Subclasses may give the stand-in service more environment and arguments, or
    leave the bundled Python out."""

    program = service_sim = shots = None  # set by main() from the command line
    service_env: dict = {}
    service_args: tuple = ()
    # False: the install folder ships no Python at all.
    bundled_python = True

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quillmoor-desktop-")
        install = os.path.join(cls.scratch, "install")
        os.makedirs(install)
        program = os.path.join(install, "tolve_desktop_next")
        shutil.copy2(cls.program, program)
        if cls.bundled_python:
            os.makedirs(os.path.join(install, "python", "bin"))
            wrapper = os.path.join(install, "python", "bin", "python3")
            exports = "".join(f"export {name}={shlex.quote(value)}\n"
                              for name, value in {"PYTHONPATH": cls.service_sim, **cls.service_env}.items())
            arguments = " ".join(shlex.quote(a) for a in ("--allow-origin", "quillmoor://app", *cls.service_args))
            with open(wrapper, "w") as f:
                f.write("#!/bin/sh\n"
                        "# The stand-in service as the bundled Python; a sleeping grandchild shows that the\n"
                        "# whole tree is stopped, not only the service.\n"
                        f"{exports}"
                        "sleep 600 &\n"
                        f'exec /usr/bin/python3 "$@" {arguments}\n')
            os.chmod(wrapper, 0o755)
        cls.data = os.path.join(cls.scratch, "data")
        cls.marker = "QUILLMOOR_DATA_DIR=" + cls.data
        cls.display = Display()
        os.makedirs(cls.shots, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QUILLMOOR_", "TOLVE_", "TOLVED_", "XDG_"))}
        for name in ("run", "xdg-data", "xdg-cache", "xdg-config", "home"):
            os.makedirs(os.path.join(cls.scratch, name), mode=0o700)
        # The system's default handler for web and mail addresses, for these tests only: it writes
        # down what it was asked to open.
        cls.opened = os.path.join(cls.scratch, "opened.txt")
        applications = os.path.join(cls.scratch, "xdg-data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "quillmoor-test-opener.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test opener\nNoDisplay=true\n"
                    f"Exec=/bin/sh -c 'echo \"$1\" >> {cls.opened}' opener %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
        with open(os.path.join(cls.scratch, "xdg-config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(
                f"x-scheme-handler/{s}=quillmoor-test-opener.desktop\n" for s in ("http", "https", "mailto")))
        env.update(QM_PROGRAM=program, DISPLAY=cls.display.name, HOME=os.path.join(cls.scratch, "home"),
                   XDG_RUNTIME_DIR=os.path.join(cls.scratch, "run"),
                   XDG_DATA_HOME=os.path.join(cls.scratch, "xdg-data"),
                   XDG_CACHE_HOME=os.path.join(cls.scratch, "xdg-cache"),
                   XDG_CONFIG_HOME=os.path.join(cls.scratch, "xdg-config"),
                   QUILLMOOR_DATA_DIR=cls.data, QUILLMOOR_WEB_CONSOLE="1",
                   WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1", WEBKIT_DISABLE_COMPOSITING_MODE="1",
                   NO_AT_BRIDGE="1")
        cls.env = env

    @classmethod
    def tearDownClass(cls):
        for pid, _ in processes_with(cls.marker):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        cls.display.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def start(self, page: str = None) -> Program:
        """Starts the program, on its own start page when `page` is None."""
        app = Program(dict(self.env, QUILLMOOR_START_PAGE=page) if page else self.env)
        self.addCleanup(self.kill_leftovers, app)
        return app

    def kill_leftovers(self, app: Program):
        # A failed check must not leave a window or a service behind for the next test.
        if app.process.poll() is None:
            app.process.kill()
        for pid, _ in processes_with(self.marker):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        app.end(timeout=10)

    def assert_tree_gone(self):
        deadline = time.monotonic() + 10
        while processes_with(self.marker) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(processes_with(self.marker), [])


def main(usage: str) -> None:
    if len(sys.argv) < 4:
        sys.exit(usage)
    DesktopCase.program, DesktopCase.service_sim, DesktopCase.shots = (os.path.abspath(a) for a in sys.argv[1:4])
    missing = [tool for tool in ("Xvfb", "import", "convert", "xwininfo", "xprop") if not shutil.which(tool)]
    if missing or not os.path.isdir(os.path.join(DesktopCase.service_sim, "tolved")):
        print("skipping: missing " + ", ".join(missing or ["the service stand-in"]))
        sys.exit(SKIP)
    enter_own_network()
    unittest.main(argv=[sys.argv[0], "-v"])
