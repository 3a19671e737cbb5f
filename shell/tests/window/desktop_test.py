#!/usr/bin/python3
"""Desktop test: the real program under a virtual display, on the shell's check page and the
interface's start page. The scratch install, the stand-in service as its bundled Python and the
private network are set up by desktop_harness.

    desktop_test.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER
"""

import hashlib
import http.server
import json
import os
import signal
import socket
import subprocess
import threading
import time
import urllib.parse

import desktop_harness as harness
from desktop_harness import Program, click, close_window, free_port, pixel

WINDOW_CAPTION = (0x17, 0x13, 0x1A)
PANEL = (0xFF, 0x8A, 0x2A)
CSP = ("default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
       "img-src 'self' data: blob: http://127.0.0.1:9410; font-src 'self' data:; "
       "connect-src 'self' http://127.0.0.1:9410 ws://127.0.0.1:9410 ipc: http://ipc.localhost; "
       "media-src 'self' blob: http://127.0.0.1:9410; object-src 'none'; base-uri 'self'; "
       "frame-ancestors 'none'")


class DesktopTest(harness.DesktopCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.other_port = free_port()
        # The system's opener for folders, first on the search path: it writes down what it opened.
        cls.opened_paths = os.path.join(cls.scratch, "opened-paths.txt")
        stubs = os.path.join(cls.scratch, "bin")
        os.makedirs(stubs)
        with open(os.path.join(stubs, "xdg-open"), "w") as f:
            f.write(f'#!/bin/sh\necho "$1" >> {cls.opened_paths}\n')
        os.chmod(os.path.join(stubs, "xdg-open"), 0o755)
        cls.env = dict(cls.env, PATH=stubs + os.pathsep + cls.env.get("PATH", "/usr/bin:/bin"))

    def test_1_bridge_policy_single_instance_and_sigterm(self):
        workspace = os.path.join(self.data, "agents", "ada", "workspace")
        os.makedirs(workspace, exist_ok=True)
        app = self.start(f"/_shell/check.html?other={self.other_port}&badge=1&links=1"
                         f"&folder={urllib.parse.quote(workspace)}")
        result = json.loads(app.wait_for_line("QUILLMOOR-CHECK "))
        self.assertNotIn("error", result)
        self.assertEqual(result["origin"], "quillmoor://app")
        self.assertEqual(result["bridge"], ["appInfo", "invoke", "openDialog", "openPath", "openUrl", "revealPath",
                                            "setBackgroundColor", "setTheme"])
        info = result["app_info"]
        self.assertEqual((info["name"], info["version"], info["build"]), ("Quillmoor", "0.4.32", "development"))
        self.assertRegex(info["toolkit"], r"^GTK 3\.\d+\.\d+ · WebKitGTK 2\.\d+\.\d+$")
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
        # The workspace folder went to the file manager (the stubbed system opener) as it is on disk;
        # what lies outside the application's folders never reached it.
        self.assertEqual(result["open_folder"], {"resolved": None})
        outside = os.path.realpath(os.path.join(workspace, "../../../.."))
        self.assertEqual(result["open_outside"], {"rejected": "refusing to open path outside the app's data/skills dirs: "
                                                              f"'{workspace}/../../../..'"})
        self.assertEqual(result["reveal_outside"], {"rejected": "refusing to open path outside the app's data/skills "
                                                                "dirs: '/etc/passwd'"})
        self.assertTrue(app.wait_for_stderr(f"[shell] open_path refused out-of-bounds path: {outside}"))
        deadline = time.monotonic() + 10
        while not os.path.exists(self.opened_paths) and time.monotonic() < deadline:
            time.sleep(0.2)
        with open(self.opened_paths) as f:
            self.assertEqual(f.read().split("\n"), [os.path.realpath(workspace), ""])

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

        shot = os.path.join(self.shots, "desktop-check.png")
        self.display.screenshot(shot)
        self.assertEqual(pixel(shot, 700, 400), PANEL, "the check page's panel is drawn")
        self.assertEqual(pixel(shot, 60, 400), WINDOW_CAPTION, "the page background fills the window")
        self.assertEqual(pixel(shot, 200, 25), WINDOW_CAPTION, "the title bar has the caption colour")

        second = Program(dict(self.env, QUILLMOOR_START_PAGE="/home/"))
        self.assertEqual(second.end(timeout=30), 0)
        self.assertFalse(any("tolved started" in line for line in second.stderr))
        self.assertIsNone(app.process.poll())
        self.assertEqual(self.display.application_windows("Quillmoor", 800), 1)

        self.assertTrue(harness.processes_with(self.marker), "the service tree runs while the window is open")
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
        # The icons follow once the shell is idle after showing the window.
        while len(icons := self.display.window_icons("Quillmoor", 800)) != 3 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(sorted((w, h) for w, h, _ in icons), [(32, 32), (128, 128), (256, 256)])
        self.assertTrue(harness.processes_with(self.marker))
        close_window(self.display.name, int(ids[0], 16))
        self.assertEqual(app.end(timeout=30), 0)
        self.assertTrue(any("stopping tolved tree" in line for line in app.stderr))
        self.assert_tree_gone()

    def test_5_the_service_tree_never_outlives_the_program(self):
        """Killed, hung up by a closed terminal, or left without its display: whatever ends the
        program, nothing of the service tree it started is left."""
        lost = harness.Display()
        self.addCleanup(lambda: lost.process.poll() is not None or lost.close())
        cases = [
            ("SIGKILL", self.env, lambda app: app.process.send_signal(signal.SIGKILL)),
            ("SIGHUP", self.env, lambda app: app.process.send_signal(signal.SIGHUP)),
            ("lost display", dict(self.env, DISPLAY=lost.name), lambda app: lost.close()),
        ]
        for name, env, end in cases:
            with self.subTest(name):
                app = Program(env)
                try:
                    self.assertTrue(app.wait_for_stderr("[tolved] listening on", 30), "\n".join(app.stderr))
                    tree = [command for _, command in harness.processes_with(self.marker)]
                    self.assertTrue(any("-m tolved" in c for c in tree) and any(c.startswith("sleep") for c in tree),
                                    tree)
                    end(app)
                    code = app.end(timeout=30)
                    self.assert_tree_gone()
                    if name == "SIGHUP":
                        self.assertEqual(code, 0, "a closed terminal ends the program the orderly way")
                        self.assertTrue(any("stopping tolved tree" in line for line in app.stderr))
                finally:
                    # A failed case must not leave its service for the next one to reuse.
                    self.kill_leftovers(app)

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
        service_env = dict(self.env, PYTHONPATH=self.service_sim)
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
    harness.main(__doc__)
