#!/usr/bin/python3
"""Desktop appearance test: the real program on a computer set to dark, "Day" chosen in the
settings' "Appearance & updates" tab by keyboard as a person does it, the page recoloured at once,
and the choice kept when the program is started again.

Only meaningful when the program embeds the interface's export (not the small built-in page).

    desktop_appearance_test.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER
"""

import os
import signal
import time

import desktop_harness as harness
from desktop_harness import Screenshot, click, colourful, dark, light, press_keys

# The window sits at the top left of the 1280x800 screen, 1100 pixels wide, the page below the
# title bar (y=50). The sidebar's "Settings" button is its last row; the chat right of the conversations column (x=480).
SETTINGS_BUTTON = (97, 774)
CHAT_COLUMN = (480, 130, 1100, 600)
# The sidebar's agent rows, with their coloured figures once the roster is drawn.
SIDEBAR_ROWS = (10, 140, 195, 400)
# The settings dialog's tab panel.
SETTINGS_BODY = (420, 140, 980, 700)


class DesktopAppearanceTest(harness.DesktopCase):
    service_env = {"TOLVED_SEED_DEMO": "1"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # This computer prefers dark windows, so "Match system" starts dark and "Day" is a change.
        gtk = os.path.join(cls.scratch, "xdg-config", "gtk-3.0")
        os.makedirs(gtk)
        with open(os.path.join(gtk, "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-application-prefer-dark-theme=1\n")

    def shoot(self, name: str) -> Screenshot:
        path = os.path.join(self.shots, name)
        self.display.screenshot(path)
        return Screenshot(path)

    def wait_for(self, app, name: str, box: tuple, test, what: str, timeout: float = 60) -> Screenshot:
        """A screenshot once the agents are listed and `box` is mostly of the colours `test` accepts."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.assertIsNone(app.process.poll(), "\n".join(app.stderr))
            shot = self.shoot(name)
            if shot.share(SIDEBAR_ROWS, colourful) > 0.01 and shot.share(box, test) > 0.85:
                return shot
            time.sleep(0.5)
        self.fail(f"{what} never showed; see {shot.path}\n" + "\n".join(app.stderr[-20:]))

    def test_day_chosen_in_settings_is_kept_after_a_restart(self):
        app = self.start()
        self.wait_for(app, "desktop-appearance-start.png", CHAT_COLUMN, dark, "the chat in the system's dark")
        # Let the roster and the chat settle before the sidebar is used.
        time.sleep(3)

        click(self.display.name, *SETTINGS_BUTTON)
        time.sleep(1.5)
        # The dialog opens on "AI providers"; three rows down is "Appearance & updates". Tab leads
        # past the agent's tabs and "Close" to the appearance choice, whose arrows choose at once.
        press_keys(self.display.name, ["Down", "Down", "Down", "Return", "Tab", "Tab", "Tab", "Right", "Right"])
        self.wait_for(app, "desktop-appearance-day-settings.png", SETTINGS_BODY, light, "the settings in Day", timeout=10)
        press_keys(self.display.name, ["Escape"])
        self.wait_for(app, "desktop-appearance-day.png", CHAT_COLUMN, light, "the chat in Day", timeout=10)
        self.assertEqual(app.end(signal.SIGTERM), 0)
        self.assert_tree_gone()

        again = self.start()
        self.wait_for(again, "desktop-appearance-day-restarted.png", CHAT_COLUMN, light, "the chat in Day after a restart")
        self.assertEqual(again.end(signal.SIGTERM), 0)
        self.assert_tree_gone()


if __name__ == "__main__":
    harness.main(__doc__)
