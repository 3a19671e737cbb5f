import time

import pytest

from conftest import Service, frames_until, is_turn_end
from tolved.bench import benchmark_pace, benchmark_text


@pytest.mark.parametrize("message, expected", [
    ("benchmark", (5000, 10.0)),
    ("benchmark 1s 500/s", (500, 1.0)),
    ("benchmark 0.5s", (5000, 0.5)),
])
def test_benchmark_pace_comes_from_the_message(message, expected):
    assert benchmark_pace(message) == expected


def test_benchmark_text_has_tables_and_code_at_any_length():
    text = benchmark_text(20_000)
    assert len(text) == 20_000
    assert "|---|---:|" in text and "```python" in text


def test_benchmark_cue_streams_one_code_point_a_piece_at_the_asked_rate(service):
    async def scenario(client):
        await client.make_agent("ada")
        async with client.socket("ada") as ws:
            await ws.send_json({"type": "chat", "message": "benchmark 0.5s 400/s"})
            started = time.monotonic()
            frames = await frames_until(ws, is_turn_end, limit=1000)
            return frames, time.monotonic() - started

    frames, elapsed = service.run(scenario)
    pieces = [f["text"] for f in frames if f.get("event_type") == "TextDelta"]
    assert len(pieces) == 200 and all(len(p) == 1 for p in pieces)
    assert frames[-1]["type"] == "turn_result" and frames[-1]["response"] == "".join(pieces)
    # paced on the wall clock even though the service runs with --speed 0
    assert elapsed >= 0.4


def test_seed_history_puts_a_long_chat_first_in_the_roster(tmp_path):
    svc = Service(tmp_path / "data", ["--seed-history", "250"]).start()
    try:
        async def scenario(client):
            _, agents = await client.call("GET", "/agents")
            _, chats = await client.call("GET", "/agents/bench/chats")
            conversation = next(c for c in chats if c["session_slug"] == "main")["conversation_id"]
            _, page = await client.call("GET", f"/agents/bench/lcm/conversations/{conversation}/messages",
                                        params={"limit": "1000"})
            return agents, page

        agents, page = svc.run(scenario)
    finally:
        svc.stop()
    assert agents[0]["slug"] == "bench" and agents[0]["status"] == "running"
    assert len(page) == 250
    assert [m["role"] for m in page[:2]] == ["user", "assistant"]
