#!/usr/bin/python3
"""Desktop chat test: the real program with the real interface embedded, a message typed into the
chat as a person types it, and the streamed reply seen both in the service's history and on screen.

The stand-in service starts with its demo agents, so the start-up gate leads straight to a chat.
Only meaningful when the program embeds the interface's export (not the small built-in page).

    desktop_chat_test.py PROGRAM SERVICE_SIM_FOLDER SHOTS_FOLDER
"""

import json
import os
import signal
import sys
import time
import urllib.error
import urllib.request

import desktop_harness as harness
from desktop_harness import Screenshot, click, colourful, dark, light, type_text

SERVICE = "http://127.0.0.1:9410"
# "table" is the stand-in's cue for a Markdown table streamed in small, split pieces.
MESSAGE = "Please show the weekly table."

# The window sits at the top left of the 1280x800 screen, 1100 pixels wide: the title bar above
# y=50, the agent sidebar left of x=200, the agent's conversations column up to x=472, the chat to
# its right.
SIDEBAR = (10, 420, 195, 700)
SIDEBAR_ROWS = (10, 140, 195, 400)
# Before the first roster arrives the chat shows "Disconnected from agent" in a pale red band here.
BANNER = (480, 55, 1100, 85)
CHAT_COLUMN = (480, 60, 1100, 795)
# The composer box and a table in a reply both span more than this, in pixels, in that chat.
WIDE_RUN = 480


def reddish(colour: tuple) -> bool:
    return min(colour) > 200 and colour[0] - colour[2] > 12


def composer_of(shot: Screenshot):
    """The composer box as (centre x, centre y, top), or None: the one wide white box low in the chat."""
    left, top, right, bottom = CHAT_COLUMN
    rows = {}
    for y in range(bottom - 1, (top + bottom) // 2, -1):
        whites = [x for x in range(left, right) if shot.pixel(x, y) == (255, 255, 255)]
        # Text and buttons cover parts of the box, but its white still spans most of the column.
        if len(whites) >= 200 and whites[-1] - whites[0] >= WIDE_RUN:
            rows[y] = (whites[0] + whites[-1]) // 2
    if not rows:
        return None
    # The composer is the lowest white box; a table's body in the messages above may be white too.
    box_bottom = max(rows)
    box_top = box_bottom
    while box_top - 1 in rows:
        box_top -= 1
    middle = (box_top + box_bottom) // 2
    return rows[middle], middle, box_top


def horizontal_rules(shot: Screenshot, box: tuple, min_length: int = WIDE_RUN) -> list:
    """Rows holding a one-pixel line at least `min_length` long, as a table's borders draw them."""
    left, top, right, bottom = box
    rules = []
    for y in range(top + 1, bottom - 1):
        run = 0
        for x in range(left, right):
            colour = shot.pixel(x, y)
            is_line = colour != shot.pixel(x, y - 1) and colour != shot.pixel(x, y + 1) and \
                (run == 0 or colour == shot.pixel(x - 1, y))
            run = run + 1 if is_line else 0
            if run >= min_length:
                rules.append(y)
                break
    return rules


def chat_shown(shot: Screenshot):
    """The composer when the screenshot shows an agent's connected chat, else None: a dark sidebar
    listing agents with their coloured figures, no connection banner above a light chat column,
    and the composer box."""
    if shot.share(SIDEBAR, dark) < 0.85 or shot.share(SIDEBAR_ROWS, colourful) < 0.01:
        return None
    if shot.share(BANNER, reddish) > 0.5 or shot.share((CHAT_COLUMN[0], 130, CHAT_COLUMN[2], 600), light) < 0.85:
        return None
    return composer_of(shot)


class DesktopChatTest(harness.DesktopCase):
    service_env = {"TOLVED_SEED_DEMO": "1"}
    # Three times slower than a real model, so the table streams for a few seconds and the screen
    # can be caught between its pieces.
    service_args = ("--speed", "3")

    def call(self, path: str):
        with open(os.path.join(self.data, "auth", "tolved_token.json")) as f:
            token = json.load(f)["token"]
        request = urllib.request.Request(SERVICE + path, headers={"Authorization": "Bearer " + token})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.load(answer)

    def main_chat_histories(self) -> dict:
        """Each agent's main chat history, by agent slug."""
        histories = {}
        for agent in self.call("/agents"):
            slug = agent["slug"]
            home = next(row for row in self.call(f"/agents/{slug}/chats") if row["home"])
            try:
                histories[slug] = self.call(f"/agents/{slug}/lcm/conversations/{home['conversation_id']}/messages")
            except urllib.error.HTTPError as error:
                # A chat nobody has written in yet has no conversation to read.
                if error.code != 404:
                    raise
                histories[slug] = []
        return histories

    def turn_running(self) -> bool:
        return any(row["running"] for agent in self.call("/agents") for row in self.call(f"/agents/{agent['slug']}/chats"))

    def shots_while_running(self, timeout: float = 60) -> list:
        """Screenshots taken while the service reports the turn running, both before and after each."""
        deadline = time.monotonic() + timeout
        while not self.turn_running() and time.monotonic() < deadline:
            time.sleep(0.1)
        paths = []
        while time.monotonic() < deadline:
            path = os.path.join(self.shots, f"desktop-chat-streaming-{len(paths)}.png")
            self.display.screenshot(path)
            if not self.turn_running():
                os.remove(path)
                break
            paths.append(path)
        return paths

    def shoot(self, name: str) -> Screenshot:
        path = os.path.join(self.shots, name)
        self.display.screenshot(path)
        return Screenshot(path)

    def wait_for_still_messages(self, box: tuple, timeout: float = 20) -> Screenshot:
        """A screenshot once the messages have stopped changing for a second (the composer's caret
        keeps blinking, so only the messages count)."""
        deadline = time.monotonic() + timeout
        last = self.shoot("desktop-chat-settling.png")
        while time.monotonic() < deadline:
            time.sleep(1)
            shot = self.shoot("desktop-chat-settling.png")
            if shot.changed(last, box) == 0:
                return shot
            last = shot
        self.fail("the messages kept changing; the last screenshot is " + last.path)

    def test_message_typed_in_the_window_streams_a_reply(self):
        app = self.start()
        deadline = time.monotonic() + 60
        composer = None
        while composer is None and time.monotonic() < deadline:
            time.sleep(0.5)
            self.assertIsNone(app.process.poll(), "\n".join(app.stderr))
            composer = chat_shown(self.shoot("desktop-chat-waiting.png"))
        self.assertIsNotNone(composer, "the chat never appeared; see desktop-chat-waiting.png\n" + "\n".join(app.stderr))
        self.assertTrue(any("tolved started" in line for line in app.stderr), "the gate passed on the service the shell started")
        x, y, composer_top = composer
        messages_box = (CHAT_COLUMN[0], 120, CHAT_COLUMN[2], composer_top - 8)
        # The gate has passed and the chat is drawn; wait for its first messages and notices to settle.
        empty = self.wait_for_still_messages(messages_box)
        os.replace(empty.path, os.path.join(self.shots, "desktop-chat-empty.png"))
        self.assertGreater(empty.colours(CHAT_COLUMN), 30, "the chat has drawn content, not a blank area")
        before = self.main_chat_histories()
        self.assertTrue(before, "the demo agents are there")

        click(self.display.name, x, y)
        type_text(self.display.name, MESSAGE + "\n")
        streaming = self.shots_while_running()

        # The message reaches exactly one agent's main chat, and the streamed reply is recorded after it.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            after = self.main_chat_histories()
            sent = {slug: log for slug, log in after.items()
                    if any(m["role"] == "user" and m["content"] == MESSAGE for m in log)}
            if sent and all(log[-1]["role"] == "assistant" for log in sent.values()):
                break
            time.sleep(0.5)
        self.assertEqual(len(sent), 1, f"the typed message reached one agent: {sent}")
        (slug, log), = sent.items()
        self.assertEqual(len(log), len(before[slug]) + 2, "one message in, one reply out")
        question, reply = log[-2], log[-1]
        self.assertEqual((question["role"], question["content"]), ("user", MESSAGE))
        sys.path.insert(0, self.service_sim)
        from tolved.scenarios import TABLE
        self.assertEqual(reply["role"], "assistant")
        self.assertIn(TABLE, reply["content"])

        answered = self.wait_for_still_messages(messages_box)
        os.replace(answered.path, os.path.join(self.shots, "desktop-chat-reply.png"))
        self.assertIsNotNone(chat_shown(answered), "the chat is still shown after the reply")
        self.assertGreater(answered.changed(empty, messages_box), 0.05, "the message and its reply are drawn")
        # The reply's table (a header and three rows) is drawn as a table, not as Markdown source.
        self.assertEqual(horizontal_rules(empty, messages_box), [])
        final_rules = horizontal_rules(answered, messages_box)
        self.assertGreaterEqual(len(final_rules), 4)
        # While the turn ran, the screen showed the table part-way: some of its lines, not all.
        self.assertTrue(streaming, "the screen was captured while the turn ran")
        partial = [path for path in streaming
                   if 0 < len(horizontal_rules(Screenshot(path), messages_box)) < len(final_rules)]
        self.assertTrue(partial, f"a part-drawn table in one of {len(streaming)} screenshots taken while the reply streamed")
        os.replace(partial[0], os.path.join(self.shots, "desktop-chat-streaming.png"))
        for path in streaming:
            if os.path.exists(path):
                os.remove(path)

        self.assertTrue(harness.processes_with(self.marker), "the service tree runs while the window is open")
        self.assertEqual(app.end(signal.SIGTERM), 0)
        self.assertTrue(any("stopping tolved tree" in line for line in app.stderr), "\n".join(app.stderr))
        self.assert_tree_gone()


if __name__ == "__main__":
    harness.main(__doc__)
