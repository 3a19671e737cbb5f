#!/usr/bin/python3
"""Desktop test: the real program under a virtual display.

The program is copied into a scratch install folder whose bundled Python is a small wrapper around
the service stand-in, so the shell launches, supervises and stops a real service tree. When the
test runs as root it moves into its own network namespace first, so port 9410 and the virtual
display never meet anything else running on the machine.

    desktop_test.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER
"""

import hashlib
import http.server
import json
import os
import re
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
PROGRAM, SERVICE_SIM, SHOTS = (os.path.abspath(a) for a in sys.argv[1:4]) if len(sys.argv) >= 4 else (None,) * 3
WINDOW_CAPTION = (0x17, 0x13, 0x1A)
PANEL = (0xFF, 0x8A, 0x2A)
CSP = ("default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
       "img-src 'self' data: blob: http://127.0.0.1:9410; font-src 'self' data:; "
       "connect-src 'self' http://127.0.0.1:9410 ws://127.0.0.1:9410 ipc: http://ipc.localhost; "
       "media-src 'self' blob: http://127.0.0.1:9410; object-src 'none'; base-uri 'self'; "
       "frame-ancestors 'none'")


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


def close_window(display: str, window_id: int) -> None:
    """Asks the window to close as a window manager does when its close button is pressed."""
    import ctypes

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(ClientMessage)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open the display " + display)
    event = ClientMessage(type=33, window=window_id, format=32,
                          message_type=x11.XInternAtom(connection, b"WM_PROTOCOLS", 0))
    event.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def click(display: str, x: int, y: int) -> None:
    """A primary-button click at a point of the screen, as the user's mouse makes it."""
    import ctypes

    x11 = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError("cannot open the display " + display)
    xtest.XTestFakeMotionEvent(connection, -1, x, y, 0)
    x11.XFlush(connection)
    time.sleep(0.3)
    xtest.XTestFakeButtonEvent(connection, 1, 1, 0)
    xtest.XTestFakeButtonEvent(connection, 1, 0, 50)
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def pixel(path: str, x: int, y: int) -> tuple:
    text = subprocess.run(["convert", path, "-format", f"%[pixel:p{{{x},{y}}}]", "info:"], capture_output=True,
                          text=True, check=True).stdout
    match = re.search(r"\((\d+),(\d+),(\d+)", text)
    if not match:
        raise AssertionError(f"unexpected pixel text {text!r}")
    return tuple(int(v) for v in match.groups())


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


class DesktopTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quillmoor-desktop-")
        install = os.path.join(cls.scratch, "install")
        os.makedirs(os.path.join(install, "python", "bin"))
        program = os.path.join(install, "tolve_desktop_next")
        shutil.copy2(PROGRAM, program)
        wrapper = os.path.join(install, "python", "bin", "python3")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\n"
                    "# The stand-in service as the bundled Python; a sleeping grandchild shows that the\n"
                    "# whole tree is stopped, not only the service.\n"
                    f"export PYTHONPATH='{SERVICE_SIM}'\n"
                    "sleep 600 &\n"
                    'exec /usr/bin/python3 "$@" --allow-origin quillmoor://app\n')
        os.chmod(wrapper, 0o755)
        cls.data = os.path.join(cls.scratch, "data")
        cls.marker = "QUILLMOOR_DATA_DIR=" + cls.data
        cls.display = Display()
        cls.other_port = free_port()
        os.makedirs(SHOTS, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QUILLMOOR_", "TOLVE_", "XDG_"))}
        for name in ("run", "xdg-data", "xdg-cache", "xdg-config", "home"):
            os.makedirs(os.path.join(cls.scratch, name), mode=0o700)
        # The system's default handler for web and mail addresses, for this test only: it writes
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

    def start(self, page: str) -> Program:
        app = Program(dict(self.env, QUILLMOOR_START_PAGE=page))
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

    def test_1_bridge_policy_single_instance_and_sigterm(self):
        app = self.start(f"/_shell/check.html?other={self.other_port}&badge=1&links=1")
        result = json.loads(app.wait_for_line("QUILLMOOR-CHECK "))
        self.assertNotIn("error", result)
        self.assertEqual(result["origin"], "quillmoor://app")
        self.assertEqual(result["bridge"], ["appInfo", "invoke", "openUrl", "setBackgroundColor", "setTheme"])
        self.assertEqual(result["app_info"], {"name": "Quillmoor", "version": "0.4.32"})
        self.assertIn(result["health"]["status"], ("starting", "running"))
        self.assertTrue(result["is_local"])
        with open(os.path.join(self.data, "auth", "tolved_token.json")) as f:
            token = json.load(f)["token"]
        self.assertEqual(result["token_sha256"], hashlib.sha256(token.encode()).hexdigest())
        self.assertEqual(result["unknown"], {"rejected": 'Unknown command "no_such_command".'})
        self.assertEqual(result["missing_arg"],
                         {"rejected": 'Command "set_taskbar_attention" needs the argument "on".'})
        self.assertEqual(result["wrong_type"],
                         {"rejected": 'Command "set_taskbar_attention": the argument "on" must be a boolean.'})
        self.assertEqual(result["badge_on"], {"resolved": None})
        self.assertEqual(result["badge_off"], {"resolved": None})
        self.assertEqual(result["frame"], {"has_bridge": False, "direct": {
            "ok": False, "error": "The shell's commands answer only the main window's page, not a frame."}})
        # The policy is sent with the page and enforced: the service's address is reachable, any
        # other port or host is blocked by the web view before a request leaves it.
        self.assertEqual(result["csp_header"], CSP)
        self.assertEqual(result["fetch_service"], "status 401")
        self.assertEqual(sorted(result["csp_blocked"]), sorted([
            f"http://127.0.0.1:{self.other_port}/", "http://localhost:9410/", f"ws://127.0.0.1:{self.other_port}/"]))
        self.assertEqual(result["storage_runs"], 1)
        self.assertEqual(result["open_url"], {"resolved": None})
        self.assertEqual(result["open_file_url"],
                         {"rejected": "Only http, https, mailto and tel addresses open in the default browser."})
        # The page's two links sit 40 and 140 pixels down its left side, below the 50-pixel title bar.
        click(self.display.name, 150, 130)
        click(self.display.name, 150, 230)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            opened = []
            if os.path.exists(self.opened):
                with open(self.opened) as f:
                    opened = f.read().split()
            if len(opened) >= 2:
                break
            time.sleep(0.2)
        self.assertEqual(sorted(opened), ["https://example.org/from-bridge", "https://example.org/from-link"])
        self.assertTrue(app.wait_for_stderr("refused to leave the application for https://example.org/plain"))
        self.assertTrue(app.wait_for_stderr(f"refused to leave the application for http://127.0.0.1:{self.other_port}/away"))

        # The badge left on by the page: one 128-pixel icon whose lower right quarter holds the
        # orange disc (badge pixel (21, 13) doubled lands at (106, 90)).
        deadline = time.monotonic() + 10
        while len(icons := self.display.window_icons("Quillmoor", 800)) != 1 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual([(w, h) for w, h, _ in icons], [(128, 128)])
        self.assertEqual(icons[0][2][90 * 128 + 106], 0xFFFF8A2A)
        self.assertEqual(icons[0][2][30 * 128 + 20], 0xFF17131A)

        shot = os.path.join(SHOTS, "desktop-check.png")
        self.display.screenshot(shot)
        self.assertEqual(pixel(shot, 700, 400), PANEL, "the check page's panel is drawn")
        self.assertEqual(pixel(shot, 60, 400), WINDOW_CAPTION, "the page background fills the window")
        self.assertEqual(pixel(shot, 200, 25), WINDOW_CAPTION, "the title bar has the caption colour")

        second = Program(dict(self.env, QUILLMOOR_START_PAGE="/home/"))
        self.assertEqual(second.end(timeout=30), 0)
        self.assertFalse(any("tolved started" in line for line in second.stderr))
        self.assertIsNone(app.process.poll())
        self.assertEqual(self.display.application_windows("Quillmoor", 800), 1)

        self.assertTrue(processes_with(self.marker), "the service tree runs while the window is open")
        self.assertEqual(app.end(signal.SIGTERM), 0)
        self.assertTrue(any("stopping tolved tree" in line for line in app.stderr), "\n".join(app.stderr))
        self.assert_tree_gone()

    def test_2_restart_keeps_local_storage_and_quit_app_stops_the_service(self):
        app = self.start(f"/_shell/check.html?other={self.other_port}&quit=1")
        result = json.loads(app.wait_for_line("QUILLMOOR-CHECK "))
        self.assertEqual(result["storage_runs"], 2)
        # Badge turned on and off again: the plain icons are back.
        icons = self.display.window_icons("Quillmoor", 800)
        self.assertEqual(sorted((w, h) for w, h, _ in icons), [(32, 32), (128, 128), (256, 256)])
        plain = next(pixels for w, _, pixels in icons if w == 128)
        self.assertEqual(plain[90 * 128 + 106], 0xFF17131A)
        self.assertEqual(app.end(timeout=30), 0)
        self.assertTrue(any("stopping tolved tree" in line for line in app.stderr))
        self.assert_tree_gone()

    def test_4_closing_the_window_stops_the_service_tree(self):
        app = self.start("/home/")
        self.assertTrue(app.wait_for_stderr("tolved started", 30), "\n".join(app.stderr))
        deadline = time.monotonic() + 20
        while not (ids := self.display.window_ids("Quillmoor", 800)) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(processes_with(self.marker))
        close_window(self.display.name, int(ids[0], 16))
        self.assertEqual(app.end(timeout=30), 0)
        self.assertTrue(any("stopping tolved tree" in line for line in app.stderr))
        self.assert_tree_gone()

    def test_3_other_origin_cannot_call_and_reused_service_keeps_running(self):
        page = b"""<!doctype html><title>elsewhere</title><script>
          (async () => {
            const report = { has_bridge: typeof window.__QUILLMOOR__ !== 'undefined' };
            try {
              const answer = await window.webkit.messageHandlers.quillmoor.postMessage(
                JSON.stringify({ command: 'backend_is_local', args: {} }));
              report.direct = JSON.parse(answer);
            } catch (error) { report.direct = String(error); }
            console.log('QUILLMOOR-FOREIGN ' + JSON.stringify(report));
          })();</script>"""

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        # A compatible service already listens: the shell reuses it and must leave it running.
        service_env = dict(self.env, PYTHONPATH=SERVICE_SIM)
        service = subprocess.Popen(["/usr/bin/python3", "-m", "tolved", "--port", "9410"], env=service_env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                with socket.socket() as s:
                    if s.connect_ex(("127.0.0.1", 9410)) == 0:
                        break
                time.sleep(0.2)
            app = self.start(f"http://127.0.0.1:{server.server_address[1]}/elsewhere.html")
            report = json.loads(app.wait_for_line("QUILLMOOR-FOREIGN "))
            self.assertEqual(report, {"has_bridge": False, "direct": {
                "ok": False, "error": "The shell's commands answer only the application's own pages."}})
            self.assertEqual(app.end(signal.SIGINT), 0)
            self.assertTrue(any("tolved is external, leaving it running" in line for line in app.stderr))
            self.assertFalse(any("tolved started" in line for line in app.stderr))
            self.assertIsNone(service.poll(), "the reused service keeps running")
        finally:
            server.shutdown()
            server.server_close()
            service.terminate()
            service.wait(10)


if __name__ == "__main__":
    if PROGRAM is None:
        sys.exit("usage: desktop_test.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER")
    missing = [tool for tool in ("Xvfb", "import", "convert", "xwininfo", "xprop") if not shutil.which(tool)]
    if missing or not os.path.isdir(os.path.join(SERVICE_SIM, "tolved")):
        print("skipping: missing " + ", ".join(missing or ["the service stand-in"]))
        sys.exit(SKIP)
    enter_own_network()
    unittest.main(argv=[sys.argv[0], "-v"])
