#!/usr/bin/python3
"""Release build test: a release program whose install folder ships no Python reports the missing
bundled Python to the interface instead of starting the service with another interpreter, although
a system Python is there to be found.

    desktop_release_test.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER
"""

import json
import os
import signal

import desktop_harness as harness


class ReleaseTest(harness.DesktopCase):
    bundled_python = False

    def test_missing_bundled_python_is_reported_not_replaced(self):
        # A token as the service would leave it, so the check page does not wait for one.
        os.makedirs(os.path.join(self.data, "auth"))
        with open(os.path.join(self.data, "auth", "tolved_token.json"), "w") as f:
            json.dump({"token": "tok-release"}, f)
        python = os.path.join(self.scratch, "install", "python", "bin", "python3")
        app = self.start("/_shell/check.html")
        result = json.loads(app.wait_for_line("QUILLMOOR-CHECK "))
        self.assertEqual(result["health"], {
            "status": "failed",
            "error": f"Quillmoor's bundled Python is missing: {python}. If Quillmoor is still installing or "
                     "updating, wait for it to finish, then click Retry. Otherwise, reinstall Quillmoor.",
            "log_tail": []})
        self.assertFalse(result["is_local"])
        self.assertFalse([line for line in app.stderr if "falling back" in line or "tolved started" in line],
                         "\n".join(app.stderr))
        self.assertEqual(app.end(signal.SIGTERM), 0)


if __name__ == "__main__":
    harness.main(__doc__)
