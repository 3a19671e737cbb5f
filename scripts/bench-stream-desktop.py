#!/usr/bin/python3
"""The streaming figures in the real window: the desktop program under a virtual display with the
stand-in as its service, whose agent `bench` holds a chat of earlier messages. The window's start
page reads them all (`?bench-earlier=N`) and marks `chat-ready`; then a second client on the same
chat sends the benchmark cue over the agent socket, so the reply streams into the window as into
any open chat, and the in-page probe sends its figures as the `stream-figures` mark.

    bench-stream-desktop.py PROGRAM SERVICE_SIM_FOLDER [--smoke] [--json]

BENCH_EARLIER=N sets the chat's earlier messages (200 by default; above 300 only the rows on
screen are drawn).

Figures only; nothing here passes or fails on a number. Exits 77 when there is no virtual display.
"""

import asyncio
import json
import os
import signal
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "shell", "tests", "window"))

import aiohttp  # noqa: E402

import desktop_harness as harness  # noqa: E402

SERVICE = "127.0.0.1:9410"


def wait_for_mark(path: str, name: str, app: harness.Program, timeout: float) -> dict:
    mark = harness.wait_for_bench_mark(path, name, lambda: app.process.poll() is not None, timeout)
    if mark is not None:
        return mark
    if app.process.poll() is not None:
        raise RuntimeError("the program ended:\n" + "\n".join(app.stderr[-20:]))
    raise RuntimeError(f"no {name!r} mark within {timeout:.0f} s; marks: {[m.get('name') for m in harness.read_bench_marks(path)]}\n"
                       + "\n".join(app.stderr[-20:]))


async def send_cue(token: str, message: str) -> None:
    """Sends the cue on the bench agent's main chat and reads the turn to its end."""
    headers = {"Authorization": f"Bearer {token}"}
    async with aiohttp.ClientSession(headers=headers) as http:
        async with http.ws_connect(f"ws://{SERVICE}/agents/bench/chat?session_slug=main") as ws:
            await ws.send_json({"message": message})
            async for msg in ws:
                frame = json.loads(msg.data)
                if frame.get("type") in ("turn_result", "error") or frame.get("event_type") in (
                        "TurnCompleted", "TurnFailed", "TurnCancelled"):
                    return


class Bench(harness.DesktopCase):
    pass


def main() -> int:
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) < 2:
        sys.exit(__doc__)
    smoke = "--smoke" in sys.argv
    earlier, seconds, rate = (300, 1, 2000) if smoke else (int(os.environ.get("BENCH_EARLIER", 200)), 10, 5000)
    harness.enter_own_network()
    for tool in ("Xvfb", "xwininfo"):
        if not harness.shutil.which(tool):
            print(f"skipping: no {tool}")
            return harness.SKIP
    Bench.program, Bench.service_sim = (os.path.abspath(a) for a in args[:2])
    Bench.shots = os.path.join(ROOT, "build", "bench-shots")
    Bench.service_env = {"TOLVED_SEED_HISTORY": str(earlier)}
    Bench.setUpClass()
    try:
        marks = os.path.join(Bench.scratch, "marks.jsonl")
        app = harness.Program(dict(Bench.env, QUILLMOOR_BENCH_MARKS=marks,
                                   QUILLMOOR_START_PAGE=f"/home/?bench-earlier={earlier}"))
        try:
            ready = wait_for_mark(marks, "chat-ready", app, 180)
            with open(os.path.join(Bench.data, "auth", "tolved_token.json")) as f:
                token = json.load(f)["token"]
            asyncio.run(send_cue(token, f"benchmark {seconds}s {rate}/s"))
            figures = wait_for_mark(marks, "stream-figures", app, 120)["data"]
        finally:
            if app.process.poll() is None:
                app.end(signal.SIGTERM, timeout=30)
    finally:
        Bench.tearDownClass()
    shown = ready["data"]["messages"]
    idle = ready["data"]["idle"]
    print(f"WebKitGTK window: {rate} pieces/s for {seconds} s into {shown} messages "
          f"({figures['streamedChars']} characters, {figures['frames']} frames); reference: the idle page, 3 s")
    rows = [
        ("stream: frame work p50 (ms)", figures["frameWorkMs"]["p50"], idle["frameWorkMs"]["p50"], ""),
        ("stream: frame work p95 (ms)", figures["frameWorkMs"]["p95"], idle["frameWorkMs"]["p95"], "≤ 10"),
        ("stream: frame work max (ms)", figures["frameWorkMs"]["max"], idle["frameWorkMs"]["max"], ""),
        ("stream: frame interval p95 (ms)", figures["frameIntervalMs"]["p95"], idle["frameIntervalMs"]["p95"], ""),
        ("stream: long tasks over 50 ms", figures["longTasks"], idle["longTasks"], "0"),
        ("stream: longest task (ms)", figures["longestTaskMs"], idle["longestTaskMs"], "≤ 50"),
        ("stream: React commits per second", figures["commitsPerSecond"], idle["commitsPerSecond"], "≤ 60"),
        ("stream: earlier message renders", figures["earlierRowRenders"], 0, "0"),
        ("stream: probe resolution, mean hop (ms)", figures["hopMeanMs"], idle["hopMeanMs"],
         f"> {figures['hopThresholdMs']}"),
    ]
    print(f"{'name':<44}{'value':>9}{'reference':>11}{'ratio':>8}{'goal':>8}")
    for name, value, reference, goal in rows:
        ratio = f"{value / reference:.2f}" if reference else ""
        print(f"{name:<44}{value:>9}{reference:>11}{ratio:>8}{goal:>8}")
    yes = {True: "yes", False: "no"}
    print(f"stream: socket in a worker: {yes[figures.get('socketInWorker', False)]}; "
          f"Markdown split in a worker: {yes[figures.get('splitInWorker', False)]}")
    if "--json" in sys.argv:
        print(json.dumps(figures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
