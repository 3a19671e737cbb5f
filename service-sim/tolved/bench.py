"""Benchmark helpers: the `benchmark` cue's fast, long Markdown reply and `--seed-history`, an agent
whose main chat already holds many messages. Neither is used by the interface's own calls."""

from __future__ import annotations

import asyncio
import re
import time

DEFAULT_RATE = 5000
DEFAULT_SECONDS = 10.0
# The stream is cut into pieces this often; each tick sends the pieces its time share calls for.
TICK = 0.01

SECTION = """## Part {n}: measurements

The figures below were gathered on **run {n}**, with the *same* settings as before; see `notes/run-{n}.md`.

| Step | Time (ms) | Memory (MB) | Note |
|---|---:|---:|---|
| Start | {a} | 48 | cold cache |
| Load | {b} | 52 | — |
| Stream | {c} | 55 | 5,000 pieces a second |

```python
def summarise(rows):
    total = sum(row.time for row in rows)
    return {{"run": {n}, "total_ms": total, "steps": len(rows)}}
```

- the start is dominated by the service
- streaming holds steady after the first second

"""


def benchmark_text(length: int) -> str:
    """Markdown with headings, tables, code blocks and lists, cut to `length` code points."""
    parts, size, n = [], 0, 1
    while size < length:
        part = SECTION.format(n=n, a=100 + n, b=200 + 3 * n, c=50 + n % 7)
        parts.append(part)
        size += len(part)
        n += 1
    return "".join(parts)[:length]


def benchmark_pace(message: str) -> tuple[int, float]:
    """`benchmark 1s 500/s`: the seconds and the pieces a second the message asks for, else the defaults."""
    seconds = re.search(r"\b(\d+(?:\.\d+)?)s\b", message)
    rate = re.search(r"\b(\d+)/s\b", message)
    return (max(1, int(rate.group(1))) if rate else DEFAULT_RATE,
            max(0.05, float(seconds.group(1))) if seconds else DEFAULT_SECONDS)


async def s_benchmark(turn, message: str, ctx: dict) -> None:
    """One code point per TextDelta at a steady rate, on the wall clock whatever the speed factor:
    the interface is what is measured. 5,000 pieces a second for 10 s is a 50,000-character reply
    (the interface drops empty pieces, so a piece cannot carry less)."""
    rate, seconds = benchmark_pace(message)
    total = int(rate * seconds)
    text = benchmark_text(total)
    turn.mark_answer()
    started = time.monotonic()
    sent = 0
    try:
        while sent < total:
            due = min(total, int((time.monotonic() - started) * rate) + 1)
            while sent < due:
                turn.emit({"event_type": "TextDelta", "text": text[sent]})
                sent += 1
            await asyncio.sleep(TICK)
    finally:
        # Joined once: adding 50,000 pieces one by one to the reply would copy it each time.
        turn.response += text[:sent]


def history_line(index: int) -> tuple[str, str]:
    if index % 2 == 0:
        return "user", f"Question {index}: what about **item {index}** and its `settings`?"
    return "assistant", (f"Here is what I found about item {index}.\n\n- one point\n- another point\n\n"
                         f"| A | B |\n|---|---|\n| {index} | {index * 2} |\n\n```sh\nrun --item {index}\n```")


def seed_history(agents, count: int, slug: str = "bench") -> None:
    """A running agent first in the roster whose main chat holds `count` messages; kept as it is
    when the agent exists."""
    from .agents import running_model

    if count <= 0 or slug in agents.doc["agents"]:
        return
    agent = agents.create(slug, "Bench", "⏱️", "claude", {})
    agent["status"] = "running"
    agent["ran_models"] = [running_model(agent["config"])]
    conversation = agent["chats"]["main"]["conversation_id"]
    for index in range(count):
        role, text = history_line(index)
        agents._append(slug, conversation, role, text, **({"tools": []} if role == "assistant" else {}))
    agents.doc["order"] = [slug] + [s for s in agents.doc["order"] if s != slug]
    agents.save()
    agents.save_history(slug)
