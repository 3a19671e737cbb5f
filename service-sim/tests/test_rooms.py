"""Group rooms: whom a message reaches, members answering at once, stopping and starting afresh."""

import asyncio

import pytest

from conftest import Service, frames_until
from tolved.rooms import group_reach

MEMBERS = ["ada", "bob"]


@pytest.mark.parametrize("text, reached, unmatched", [
    ("hello both", ["ada", "bob"], []),
    ("@bob what do you think?", ["bob"], []),
    ("@ada and @zed", ["ada"], ["zed"]),
    ("@zed only", [], ["zed"]),
    ("@all please", ["ada", "bob"], []),
    ("@everyone and @zed", ["ada", "bob"], ["zed"]),
    ("mail me at me@bob.org", ["ada", "bob"], []),
    ("`@bob` is quoted", ["ada", "bob"], []),
    ("```\n@bob in a block\n```\nplain", ["ada", "bob"], []),
    ("```python\nnever closed @bob", ["ada", "bob"], []),
    ("@BOB loud", ["bob"], []),
])
def test_group_reach(text, reached, unmatched):
    assert group_reach(text, MEMBERS) == (reached, unmatched)


@pytest.fixture
def paced(tmp_path):
    # A little pacing, so two members are seen speaking at the same time.
    svc = Service(tmp_path / "data", extra_args=["--speed", "0.3"]).start()
    yield svc
    svc.stop()


async def group_room(c):
    await c.make_agent("ada")
    await c.make_agent("bob")
    group = (await c.call("POST", "/groups", {"name": "Home", "members": ["ada", "bob"]}))[1]
    return group


def test_every_member_answers_at_once_and_a_mention_reaches_only_that_member(paced):
    async def scenario(c):
        group = await group_room(c)
        room_id = group["room_id"]
        async with c.room_socket(room_id) as ws:
            await ws.receive_json()
            assert (await c.call("POST", f"/conversations/{room_id}/messages", {"text": "plan the week"}))[0] == 200
            frames = await frames_until(ws, lambda f: f.get("type") == "room_message" and f["message"]["seq"] == 3)
            events = [(f.get("type"), f.get("speaker")) for f in frames if f.get("type", "").startswith("room_turn")]
            # Both turns are in flight before either ends.
            assert events[:2] == [("room_turn_started", "agent:ada"), ("room_turn_started", "agent:bob")]
            await frames_until(ws, lambda f: f.get("type") == "room_turn_ended" and f["speaker"] == "agent:bob")
            while (await c.call("GET", f"/conversations/{room_id}"))[1]["speaker"]:
                await asyncio.sleep(0.05)

            assert (await c.call("POST", f"/conversations/{room_id}/messages", {"text": "@bob just you"}))[0] == 200
            frames = await frames_until(ws, lambda f: f.get("type") == "room_turn_ended")
        assert {f.get("speaker") for f in frames if f.get("type") == "room_turn_started"} == {"agent:bob"}
        assert {f["agent_slug"] for f in frames if f.get("event_type")} == {"bob"}
    paced.run(scenario)


def test_a_name_nobody_has_wakes_nobody(service):
    async def scenario(c):
        group = await group_room(c)
        room_id = group["room_id"]
        assert (await c.call("POST", f"/conversations/{room_id}/messages", {"text": "@zed hello"}))[0] == 200
        await asyncio.sleep(0.2)
        async with c.room_socket(room_id) as ws:
            snapshot = await ws.receive_json()
        kinds = [(m["sender"], m["kind"]) for m in snapshot["transcript"]]
        assert kinds == [("user:You", "text"), ("system:room", "system")]
        assert "@zed" in snapshot["transcript"][1]["body"]
    service.run(scenario)


def test_stopping_a_group_stops_every_turn_in_flight_and_says_so(paced):
    async def scenario(c):
        group = await group_room(c)
        room_id = group["room_id"]
        async with c.room_socket(room_id) as ws:
            await ws.receive_json()
            await c.call("POST", f"/conversations/{room_id}/messages", {"text": "think about this"})
            await frames_until(ws, lambda f: f.get("type") == "room_turn_started" and f["speaker"] == "agent:bob")
            status, answer = await c.call("POST", f"/conversations/{room_id}/stop-turns")
            assert status == 200 and answer == {"stopped": 2}
            frames = await frames_until(ws, lambda f: f.get("type") == "room_message")
        ended = {f["speaker"] for f in frames if f.get("type") == "room_turn_ended"}
        assert ended == {"agent:ada", "agent:bob"}
        assert frames[-1]["message"]["body"] == "Stopped by you: Ada, Bob stopped mid-turn."
        room = (await c.call("GET", f"/conversations/{room_id}"))[1]
        assert room["speaker"] is None and room["status"] == "open"
        assert (await c.call("POST", f"/conversations/{room_id}/stop-turns"))[1] == {"stopped": 0}
        # The group takes the next message straight away.
        assert (await c.call("POST", f"/conversations/{room_id}/messages", {"text": "@ada again"}))[0] == 200
    paced.run(scenario)


def test_a_new_chat_ends_the_previous_room(service):
    async def scenario(c):
        group = await group_room(c)
        new_room = (await c.call("POST", f"/groups/{group['id']}/new-chat"))[1]["room"]
        old = (await c.call("GET", f"/conversations/{group['room_id']}"))[1]
        assert old["status"] == "closed" and new_room["status"] == "open" and new_room["turn_budget"] is None
        assert (await c.call("GET", "/groups"))[1][0]["room_id"] == new_room["id"]
    service.run(scenario)


def test_an_agent_room_has_a_turn_budget_reports_back_and_is_listed_as_a_session(service):
    async def scenario(c):
        await c.make_agent("ada")
        await c.make_agent("bob")
        async with c.socket("ada") as ws:
            await ws.send_json({"message": "ask bob about Friday"})
            await frames_until(ws, lambda f: f.get("type") == "turn_result")
        room = (await c.call("GET", "/conversations"))[1][0]
        assert room["kind"] == "agent" and room["turn_budget"] == 8 and room["turns_used"] == 4
        async with c.room_socket(room["id"]) as ws:
            snapshot = await ws.receive_json()
        assert snapshot["transcript"][-1]["kind"] == "report"
        # The room is one of the sessions of both agents, and no longer running.
        for slug in ("ada", "bob"):
            rows = [row for row in (await c.call("GET", f"/agents/{slug}/sessions"))[1] if row["chat_type"] == "agent_room"]
            assert [(row["slug"], row["running"], row["message_count"]) for row in rows] == [(f"room-{room['id']}", None, 6)]
    service.run(scenario)
