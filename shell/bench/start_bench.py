"""Start-up and memory figures of the real program under a virtual display, each beside the bare
WebKitGTK window's figure from the same run (the reference), so the ratio holds on a busy machine.

    start_bench.py PROGRAM BARE_WINDOW SERVICE_SIM_FOLDER [--runs N] [--replies N] [--smoke]

Start: each run is a fresh process of the program (and of the bare window, runs interleaved) until
the interface's `chat-painted` mark; the data folder is seeded and the web view's caches warmed by
one run that is not counted. Memory: proportional set size (Pss) of the program plus its WebKit
processes, idle after start and after the stand-in streamed N replies into the open chat; the
service's own memory is not counted. Figures only: nothing here passes or fails on a number.
`--smoke` runs one start and one short memory sample, for the test suite. With
QUILLMOOR_BENCH_SHOT set to a path, the display is saved there once the replies have streamed, to
see that they reached the window.
"""

import argparse
import asyncio
import json
import os
import shlex
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
import desktop_harness  # noqa: E402  (the desktop tests' display, scratch folders and process helpers)

# How long the memory after the replies is watched for its lowest point. The engine gives the
# replies' garbage back on its own timers: in most runs within a few seconds, in some only 30–35 s
# after the last reply, holding about 50 MB more until then.
AFTER_REPLIES_S = 45
APP_STEPS = ("main-entered", "context-built", "toolkit-ready", "service-launched", "window-created", "window-shown", "page-loaded", "health-answered", "gate-listed", "connection-started", "roster-listed", "chat-painted")


class Scratch(desktop_harness.DesktopCase):
    """The desktop tests' scratch install, data folder and display, reused as they are."""


def write_wrapper(speed: float) -> None:
    # The install folder's Python runs the stand-in straight away (no helper processes), at `speed`.
    wrapper = os.path.join(os.path.dirname(Scratch.env["QM_PROGRAM"]), "python", "bin", "python3")
    arguments = " ".join(shlex.quote(a) for a in ("--allow-origin", "quillmoor://app", "--speed", str(speed)))
    with open(wrapper, "w") as f:
        f.write(f"#!/bin/sh\nexport PYTHONPATH={shlex.quote(Scratch.service_sim)} TOLVED_SEED_DEMO=1\n"
                f'exec /usr/bin/python3 "$@" {arguments}\n')
    os.chmod(wrapper, 0o755)


def read_marks(path: str) -> dict:
    """Each mark's name and its first time in milliseconds."""
    marks = {}
    for mark in desktop_harness.read_bench_marks(path):
        marks.setdefault(mark["name"], mark["ms"])
    return marks


def wait_for_mark(path: str, name: str, process: subprocess.Popen, timeout: float = 90) -> dict:
    if desktop_harness.wait_for_bench_mark(path, name, lambda: process.poll() is not None, timeout):
        return read_marks(path)
    status = process.poll()
    end(process)
    raise RuntimeError(f"no {name!r} mark; marks so far: {read_marks(path)}; exit status {status}")


def launch(program: list, marks: str) -> subprocess.Popen:
    if os.path.exists(marks):
        os.remove(marks)
    # The program's output is kept for the message of a run that fails.
    with open(os.path.join(Scratch.scratch, "output.log"), "w") as output:
        return subprocess.Popen(program, env=dict(Scratch.env, QUILLMOOR_BENCH_MARKS=marks),
                                stdout=output, stderr=subprocess.STDOUT)


def output_tail() -> str:
    with open(os.path.join(Scratch.scratch, "output.log"), errors="replace") as f:
        return "".join(f.readlines()[-15:])


def retried(start, *args):
    """One start; a run that fails (a web process lost on a busy machine) is said and tried again,
    once."""
    try:
        return start(*args)
    except RuntimeError as error:
        print(f"(a run failed and was repeated: {error}\n{output_tail()})", file=sys.stderr)
        return start(*args)


def end(process: subprocess.Popen) -> None:
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    # The program stops the service it started; wait until the port is free for the next run.
    deadline = time.monotonic() + 15
    while desktop_harness.processes_with(Scratch.marker) and time.monotonic() < deadline:
        time.sleep(0.05)


def start_app(marks: str) -> tuple:
    process = launch([Scratch.env["QM_PROGRAM"]], marks)
    return process, wait_for_mark(marks, "chat-painted", process)


def start_bare(marks: str, stay: bool = False) -> tuple:
    process = launch([Scratch.bare] + (["--stay"] if stay else []), marks)
    # The bare window loads in about a second; one that waits far longer is stuck, not slow.
    found = wait_for_mark(marks, "load-finished", process, timeout=30)
    if not stay:
        process.wait(30)
    return process, found


def pss_kb(pid: int) -> int:
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def tree_pss_parts(root: int) -> dict:
    """MB of Pss by process name: the root ("shell") and its WebKit descendants."""
    children = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                text = f.read()
            ppid = int(text[text.rindex(")") + 2:].split()[1])
            name = text[text.index("(") + 1:text.rindex(")")]
            children.setdefault(ppid, []).append((int(pid), name))
        except (OSError, ValueError):
            pass
    parts, todo = {"shell": pss_kb(root) / 1024}, [root]
    while todo:
        for pid, name in children.get(todo.pop(), []):
            todo.append(pid)
            if name.startswith("WebKit"):
                parts[name] = parts.get(name, 0) + pss_kb(pid) / 1024
    return parts


async def stream_replies(count: int) -> None:
    """Sends `count` short messages to the first agent's main chat, as the interface does, each
    after the previous reply has finished streaming."""
    import aiohttp
    with open(os.path.join(Scratch.data, "auth", "tolved_token.json")) as f:
        token = json.load(f)["token"]
    base = "http://127.0.0.1:9410"
    headers = {"Authorization": f"Bearer {token}"}
    async with aiohttp.ClientSession(headers=headers) as session:
        async with session.get(f"{base}/agents") as response:
            slug = (await response.json())[0]["slug"]
        async with session.ws_connect(f"{base}/agents/{slug}/chat?session_slug=main") as ws:
            for i in range(count):
                await ws.send_json({"message": f"quick check number {i}"})
                async for message in ws:
                    frame = json.loads(message.data)
                    if frame.get("type") in ("turn_result", "error"):
                        break


def settle(process: subprocess.Popen, seconds: float) -> dict:
    """Samples the Pss every half second for `seconds` and keeps the smallest total: the page's
    garbage is collected on the engine's own timers, so the low point is what the page keeps."""
    best = None
    deadline = time.monotonic() + seconds
    while True:
        parts = tree_pss_parts(process.pid)
        if best is None or sum(parts.values()) < sum(best.values()):
            best = parts
        if time.monotonic() >= deadline:
            return best
        time.sleep(0.5)


def row(name: str, value: str, reference: str, ratio: str) -> None:
    print(f"{name:<34}{value:>24}{reference:>24}{ratio:>10}")


def spread(values: list) -> str:
    return f"{statistics.median(values):.0f} [{min(values):.0f}–{max(values):.0f}]"


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("bare")
    parser.add_argument("service_sim")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--replies", type=int, default=1000)
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--start-only", action="store_true", help="leave the memory figures out")
    args = parser.parse_args()
    if args.smoke:
        args.runs, args.replies = 1, 5
    Scratch.program, Scratch.service_sim = os.path.abspath(args.program), os.path.abspath(args.service_sim)
    Scratch.shots = os.path.join(os.environ.get("TMPDIR", "/tmp"), "quillmoor-bench-shots")
    Scratch.bare = os.path.abspath(args.bare)
    Scratch.setUpClass()
    try:
        Scratch.env.pop("QUILLMOOR_WEB_CONSOLE", None)
        write_wrapper(1.0)
        marks = os.path.join(Scratch.scratch, "marks.jsonl")
        # Seeds the data folder and fills the web view's caches; not counted.
        process, _ = retried(start_app, marks)
        end(process)
        retried(start_bare, marks)

        app_runs, bare_runs = [], []
        for _ in range(args.runs):
            bare_runs.append(retried(start_bare, marks)[1])
            process, found = retried(start_app, marks)
            app_runs.append(found)
            end(process)

        print(f"start, ms from exec (median [min–max] of {args.runs} fresh runs each, interleaved; "
              "data seeded and web caches warm)")
        row("name", "value", "reference", "ratio")
        bare = [r["load-finished"] for r in bare_runs]
        for step in APP_STEPS:
            values = [r[step] for r in app_runs if step in r]
            if values:
                row(f"start.{step}", spread(values), "", "")
        for step in ("main-entered", "window-shown"):
            row(f"bare.{step}", "", spread([r[step] for r in bare_runs]), "")
        chat = [r["chat-painted"] for r in app_runs]
        row("start.chat-painted / bare load", spread(chat), spread(bare),
            f"{statistics.median(chat) / statistics.median(bare):.2f}")

        if args.start_only:
            return
        print("memory, MB of Pss (program + WebKit processes, lowest of samples every 0.5 s for 10 s idle, "
              f"{AFTER_REPLIES_S} s after the replies; "
              "reference: the bare window)")
        row("name", "value", "reference", "ratio")
        process, _ = retried(start_bare, marks, True)
        bare_mb = sum(settle(process, 1 if args.smoke else 10).values())
        end(process)
        write_wrapper(0.02)
        process, _ = retried(start_app, marks)
        idle_parts = settle(process, 1 if args.smoke else 10)
        idle = sum(idle_parts.values())
        began = time.monotonic()
        asyncio.run(stream_replies(args.replies))
        streamed_s = time.monotonic() - began
        after_parts = settle(process, 1 if args.smoke else AFTER_REPLIES_S)
        after = sum(after_parts.values())
        if os.environ.get("QUILLMOOR_BENCH_SHOT"):
            Scratch.display.screenshot(os.environ["QUILLMOOR_BENCH_SHOT"])
        end(process)
        row("memory.idle", f"{idle:.1f}", f"{bare_mb:.1f}", f"+{idle - bare_mb:.1f}")
        row(f"memory.after-{args.replies}-replies", f"{after:.1f}", f"{idle:.1f}", f"+{after - idle:.1f}")
        print(f"({args.replies} replies streamed in {streamed_s:.0f} s; by process, idle → after: " +
              ", ".join(f"{name} {idle_parts.get(name, 0):.1f} → {mb:.1f}" for name, mb in after_parts.items()) + ")")
    finally:
        Scratch.tearDownClass()


if __name__ == "__main__":
    missing = [tool for tool in ("Xvfb", "import") if not desktop_harness.shutil.which(tool)]
    if missing:
        print("skipping: missing " + ", ".join(missing))
        sys.exit(desktop_harness.SKIP)
    desktop_harness.enter_own_network()
    main()
