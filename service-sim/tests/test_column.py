"""What the conversations column reads: every session of an agent, routines with their next run and
runs, turned-away senders; and when a cron text runs next."""

from datetime import datetime, timezone

import pytest

from conftest import Service
from tolved.column import cron_next

MONDAY = datetime(2025, 3, 3, 10, 0, tzinfo=timezone.utc)


@pytest.mark.parametrize("schedule, zone, expected", [
    ("*/15 * * * *", "UTC", "2025-03-03T10:15"),
    ("0 * * * *", "UTC", "2025-03-03T11:00"),
    ("0 9 * * 1-5", "UTC", "2025-03-04T09:00"),
    ("0 9 * * 1-5", "Europe/Berlin", "2025-03-04T08:00"),
    ("30 8,20 * * *", "UTC", "2025-03-03T20:30"),
    ("0 10 * * sat,sun", "UTC", "2025-03-08T10:00"),
    ("0 10 * * 7", "UTC", "2025-03-09T10:00"),
    ("0 9 1 * *", "UTC", "2025-04-01T09:00"),
    ("0 9 1 6 *", "UTC", "2025-06-01T09:00"),
    ("0 */6 * * *", "UTC", "2025-03-03T12:00"),
    ("", "UTC", None),
    ("0 9 * *", "UTC", None),
    ("61 9 * * *", "UTC", None),
    ("0 9 * * 5-1", "UTC", None),
    ("0 9 31 2 *", "UTC", None),
])
def test_next_run_of_a_cron_text(schedule, zone, expected):
    found = cron_next(schedule, zone, MONDAY)
    assert (found.strftime("%Y-%m-%dT%H:%M") if found else None) == expected


@pytest.fixture
def demo(tmp_path):
    svc = Service(tmp_path / "data", extra_args=["--seed-demo"]).start()
    yield svc
    svc.stop()


def test_every_session_of_an_agent_is_listed(demo):
    async def scenario(c):
        rows = {row["slug"]: row for row in (await c.call("GET", "/agents/ada/sessions"))[1]}
        assert rows["tg-dm-4821"]["chat_type"] == "telegram_dm" and rows["tg-dm-4821"]["contact_name"] == "Mum"
        assert rows["tg-dm-4821"]["unread"] == 1
        assert rows["wa-group-allotment"]["chat_type"] == "whatsapp_group"
        assert rows["cron-morning-brief"]["chat_type"] == "cron" and rows["cron-morning-brief"]["message_count"] == 2
        room = next(row for slug, row in rows.items() if slug.startswith("room-"))
        assert room["chat_type"] == "agent_room" and room["display_name"].startswith("Find a free slot")
        assert "desk-3c4d5e6f7a8b" not in rows, "a chat that can no longer be written to is no session"

        # A channel conversation reads like any other, with its earlier thread.
        instances = (await c.call("GET", "/agents/ada/sessions/tg-dm-4821/instances"))[1]
        assert len(instances) == 2 and instances[-1]["conversation_id"] == rows["tg-dm-4821"]["conversation_id"]
        status, history = await c.call("GET", f"/agents/ada/lcm/conversations/{instances[-1]['conversation_id']}/messages")
        assert status == 200 and [m["role"] for m in history] == ["user", "assistant"]
        assert (await c.call("PUT", "/agents/ada/sessions/tg-dm-4821/viewed"))[0] == 200
        rows = {row["slug"]: row for row in (await c.call("GET", "/agents/ada/sessions"))[1]}
        assert rows["tg-dm-4821"]["unread"] == 0
        assert (await c.call("PUT", "/agents/ada/sessions/..%2Fx/viewed"))[0] == 400

        chats = (await c.call("GET", "/agents/ada/chats"))[1]
        assert [(row["title"], row["live"], row["archived"]) for row in chats] == [
            ("Main chat", True, False), ("Trip to Lisbon", True, False), ("Garden plans 2024", True, True),
            ("Notes from March", False, False)]
    demo.run(scenario)


def test_routines_tell_their_next_run_and_run_by_hand(demo):
    async def scenario(c):
        routines = {r["name"]: r for r in (await c.call("GET", "/agents/ada/routines"))[1]}
        assert routines["morning-brief"]["next_run"].endswith(":00:00Z") and "runs" not in routines["morning-brief"]
        assert routines["weekly-review"]["problem"] and routines["weekly-review"]["next_run"] is None
        assert routines["tax-reminder"]["next_run"] == routines["tax-reminder"]["at"]

        assert (await c.call("GET", "/agents/ada/routines/water-plants"))[0] == 404, "agent-made needs ?source=agent"
        detail = (await c.call("GET", "/agents/ada/routines/water-plants?source=agent"))[1]
        assert detail["source"] == "agent" and detail["instruction"]
        brief = (await c.call("GET", "/agents/ada/routines/morning-brief"))[1]
        assert [run["outcome"] for run in brief["runs"]] == ["reported", "quiet", "reported"]

        assert (await c.call("POST", "/agents/ada/cron/weekly-review/run"))[0] == 409
        assert (await c.call("POST", "/agents/ada/cron/morning-brief/run"))[0] == 200
        brief = (await c.call("GET", "/agents/ada/routines/morning-brief"))[1]
        assert len(brief["runs"]) == 4 and brief["recent"][-1] == "reported"
        history = (await c.call("GET", f"/agents/ada/lcm/conversations/{brief['runs'][-1]['conversation_id']}/messages"))[1]
        assert history[-1]["message_id"] == brief["runs"][-1]["message_id"]

        assert (await c.call("POST", "/agents/ada/stop"))[0] == 200
        status, body = await c.call("POST", "/agents/ada/cron/morning-brief/run")
        assert status == 409 and "Start the agent" in body["detail"]
    demo.run(scenario)


def test_turned_away_senders_are_allowed_or_dismissed_once(demo):
    async def scenario(c):
        entries = (await c.call("GET", "/agents/ada/turned-away"))[1]["entries"]
        assert [e["key"] for e in entries] == ["wa:+15550100", "wa:group:bookclub", "tg:99123"]
        assert (await c.call("POST", "/agents/ada/turned-away/decide", {"key": "wa:+15550100", "action": "allow"}))[1] == {"live": True}
        assert (await c.call("POST", "/agents/ada/turned-away/decide", {"key": "wa:+15550100", "action": "allow"}))[0] == 404
        assert (await c.call("POST", "/agents/ada/turned-away/decide", {"key": "tg:99123", "action": "shout"}))[0] == 422
        assert len((await c.call("GET", "/agents/ada/turned-away"))[1]["entries"]) == 2
    demo.run(scenario)


def test_pull_requests_get_a_steady_state_by_number(service):
    async def scenario(c):
        await c.make_agent("ada")
        refs = [f"https://github.com/acme/app/pull/{n}" for n in (10, 11, 12, 13, 14)] + ["https://example.com/x"]
        status, answer = await c.call("GET", "/agents/ada/sessions/main/pull-requests", params=[("live", r) for r in refs])
        assert status == 200
        states = [(p.get("state"), p.get("found")) for p in answer["pull_requests"]]
        assert states == [("merged", True), ("open", True), ("open", True), ("open", True), (None, False), (None, False)]
        assert answer["pull_requests"][2]["conflicts"] is True and answer["pull_requests"][3]["draft"] is True
        many = [("live", f"https://github.com/acme/app/pull/{n}") for n in range(25)]
        assert len((await c.call("GET", "/agents/ada/sessions/main/pull-requests", params=many))[1]["pull_requests"]) == 20
    service.run(scenario)
