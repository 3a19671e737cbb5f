#!/usr/bin/python3
"""Desktop first-run test: the real program with the real interface embedded, started on an empty
data folder against a stand-in service that plays a new user's computer (no agents, Claude Code
not installed, signed out). A person's keyboard walks the four steps: Get Started, Install Claude
Code, Sign in with Claude, Continue, a name and Enter, Open Chat. The service's state shows each
step took effect, and the chat ends with the new agent's greeting. A screenshot of each step is
kept, in the light theme and, with the desktop's dark preference, the dark one.

    desktop_first_run_test.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER
"""

import json
import os
import signal
import time
import urllib.error
import urllib.request

import desktop_harness as harness
from desktop_harness import Screenshot, type_text, x_connection

SERVICE = "http://127.0.0.1:9410"
# Inside the 1100-pixel window at the top left of the screen, below its title bar.
INSIDE_WINDOW = (900, 700)
PAGE = (0, 60, 1100, 795)


def point_at(display: str, x: int, y: int) -> None:
    """Moves the pointer over the window without clicking, so its keys go there and the page keeps its focus."""
    with x_connection(display) as (x11, xtest, connection):
        xtest.XTestFakeMotionEvent(connection, -1, x, y, 0)
        x11.XFlush(connection)


class FirstRun(harness.DesktopCase):
    service_env = {"TOLVED_FRESH_USER": "1"}
    theme = "light"

    def call(self, path: str):
        with open(os.path.join(self.data, "auth", "tolved_token.json")) as f:
            token = json.load(f)["token"]
        request = urllib.request.Request(SERVICE + path, headers={"Authorization": "Bearer " + token})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def wait_for(self, what: str, check, timeout: float = 60, again=None):
        """Polls `check` until it holds; `again` is repeated every few seconds meanwhile (a key the
        page may not have been ready for)."""
        deadline = time.monotonic() + timeout
        last_try = time.monotonic()
        while time.monotonic() < deadline:
            try:
                if check():
                    return
            except (OSError, urllib.error.URLError, KeyError, ValueError):
                pass
            if again and time.monotonic() - last_try > 4:
                again()
                last_try = time.monotonic()
            time.sleep(0.5)
        self.fail(f"{what} did not happen; the last screenshot is {self.last_shot}")

    def shoot(self, step: str) -> Screenshot:
        self.last_shot = os.path.join(self.shots, f"desktop-first-run-{self.theme}-{step}.png")
        self.display.screenshot(self.last_shot)
        return Screenshot(self.last_shot)

    def still(self, step: str) -> Screenshot:
        """The page once it has stopped changing for a second (a spinner or the forge may still run briefly)."""
        last = self.shoot(step)
        for _ in range(20):
            time.sleep(1)
            shot = self.shoot(step)
            if shot.changed(last, PAGE) < 0.002:
                return shot
            last = shot
        return last

    def press_enter(self):
        type_text(self.display.name, "\n")

    def diagnostics(self) -> dict:
        return self.call("/diagnostics")

    def test_first_run_from_an_empty_data_folder_to_the_greeting(self):
        self.last_shot = None
        self.assertFalse(os.path.exists(self.data), "the data folder starts empty")
        app = self.start()
        self.assertTrue(app.wait_for_stderr("[tolved] listening on", 60), "\n".join(app.stderr))
        point_at(self.display.name, *INSIDE_WINDOW)
        self.wait_for("the service answering as a new user's", timeout=30, check=lambda: (
            self.call("/agents") == [] and not self.diagnostics()["claude_auth"]["loggedIn"]))

        # Welcome: Get Started has the focus; Enter leads to the provider check, whose only action
        # (Claude Code is missing) is the install button, which takes the focus in turn.
        time.sleep(6)
        welcome = self.still("1-welcome")
        self.assertGreater(welcome.colours(PAGE), 20, "the welcome step is drawn")
        self.press_enter()
        time.sleep(3)
        self.still("2-install")
        installed = lambda: any(t["name"] == "claude" and t.get("available") for t in self.diagnostics().get("tools", []))
        self.press_enter()
        self.wait_for("installing Claude Code", installed, again=self.press_enter)

        # Sign in with Claude has the focus; the stand-in finishes the browser sign-in by itself.
        time.sleep(2)
        self.still("2-sign-in")
        self.press_enter()
        self.wait_for("signing in", lambda: self.diagnostics()["claude_auth"]["loggedIn"], again=None)
        opened = []
        if os.path.exists(self.opened):
            with open(self.opened) as f:
                opened = f.read().split()
        self.assertTrue(any(a.startswith("https://claude.ai/oauth/authorize?") for a in opened),
                        f"the sign-in address was opened in the browser: {opened}")
        time.sleep(2)
        self.still("2-signed-in")

        # Continue has the focus; the name field takes it on the next step.
        self.press_enter()
        time.sleep(2)
        self.still("3-create")
        type_text(self.display.name, "Juniper\n")
        self.wait_for("creating the agent", lambda: [a["slug"] for a in self.call("/agents")] == ["juniper"])
        time.sleep(6)
        self.still("4-ready")

        # Open Chat has the focus; the chat opens and the new agent speaks first.
        self.press_enter()

        def greeted():
            home = next(row for row in self.call("/agents/juniper/chats") if row["home"])
            log = self.call(f"/agents/juniper/lcm/conversations/{home['conversation_id']}/messages")
            return any(m["role"] == "assistant" and "good to meet you" in m["content"] for m in log)

        self.wait_for("the greeting", greeted)
        time.sleep(2)
        chat = self.still("5-greeting")
        self.assertGreater(chat.changed(welcome, PAGE), 0.05, "the chat replaced the first run on screen")
        self.assertEqual(app.end(signal.SIGTERM), 0)
        self.assert_tree_gone()


class FirstRunDark(FirstRun):
    theme = "dark"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        settings = os.path.join(cls.scratch, "xdg-config", "gtk-3.0")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")


if __name__ == "__main__":
    harness.main(__doc__)
