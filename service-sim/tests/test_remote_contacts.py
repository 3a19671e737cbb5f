"""Remote contacts: two agents of one stand-in stand for agents of two installations."""

import asyncio

from conftest import Service

ASK_ID = "0123456789ab4def8123456789abcdef"


def run(tmp_path, scenario):
    svc = Service(tmp_path / "data").start()
    try:
        svc.run(scenario)
    finally:
        svc.stop()


async def card(c, slug):
    assert (await c.call("POST", f"/agents/{slug}/remote-contacts/card"))[0] == 200
    return (await c.call("GET", f"/agents/{slug}/remote-contacts"))[1]["card"]["number"]


async def contacts(c, slug):
    return (await c.call("GET", f"/agents/{slug}/remote-contacts"))[1]


async def settled(c, slug, ask_id):
    for _ in range(100):
        exchange = next(e for e in (await contacts(c, slug))["exchanges"] if e["id"] == ask_id)
        if exchange["status"] not in ("queued", "processing"):
            return exchange
        await asyncio.sleep(0.02)
    raise AssertionError("the question was never answered")


def test_request_accept_and_a_question_answered_on_both_sides(tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        await c.make_agent("bea")
        ada, bea = await card(c, "ada"), await card(c, "bea")
        assert ada != bea
        await c.call("POST", "/agents/bea/remote-contacts/context", {"context": "Ask me about the garden."})
        assert (await c.call("POST", f"/agents/ada/remote-contacts/{bea}/request"))[0] == 200
        assert (await contacts(c, "ada"))["contacts"] == [{"number": bea, "name": "Bea", "status": "outgoing"}]
        incoming = (await contacts(c, "bea"))["contacts"]
        assert [(x["number"], x["status"]) for x in incoming] == [(ada, "incoming")]
        # Not connected yet: a question is refused.
        assert (await c.call("POST", f"/agents/ada/remote-contacts/{bea}/ask", {"question": "Hi?", "id": ASK_ID}))[0] == 409
        assert (await c.call("POST", f"/agents/bea/remote-contacts/{ada}/accept"))[0] == 200
        assert (await contacts(c, "ada"))["contacts"][0]["status"] == "connected"
        for _ in range(2):  # a resend with the same id is the same question
            assert (await c.call("POST", f"/agents/ada/remote-contacts/{bea}/ask",
                                 {"question": " When do the roses bloom? ", "id": ASK_ID}))[0] == 200
        mine, theirs = await settled(c, "ada", ASK_ID), await settled(c, "bea", ASK_ID)
        assert mine == theirs
        assert mine["sender"] == ada and mine["recipient"] == bea and mine["question"] == "When do the roses bloom?"
        assert mine["status"] == "answered" and "Ask me about the garden." in mine["reply"]
        assert len((await contacts(c, "ada"))["exchanges"]) == 1
    run(tmp_path, scenario)


def test_a_stopped_agent_answers_once_started_and_a_disconnect_cancels_on_both_sides(tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        await c.make_agent("bea", start=False)
        ada, bea = await card(c, "ada"), await card(c, "bea")
        await c.call("POST", f"/agents/ada/remote-contacts/{bea}/request")
        await c.call("POST", f"/agents/bea/remote-contacts/{ada}/accept")
        await c.call("POST", f"/agents/ada/remote-contacts/{bea}/ask", {"question": "First?", "id": ASK_ID})
        await asyncio.sleep(0.1)
        assert (await contacts(c, "bea"))["exchanges"][0]["status"] == "queued"
        await c.call("POST", "/agents/bea/start")
        assert (await settled(c, "ada", ASK_ID))["status"] == "answered"

        await c.call("POST", "/agents/bea/stop")
        second = ASK_ID[:-1] + "0"
        await c.call("POST", f"/agents/ada/remote-contacts/{bea}/ask", {"question": "Second?", "id": second})
        assert (await c.call("DELETE", f"/agents/bea/remote-contacts/{ada}"))[0] == 200
        for slug in ("ada", "bea"):
            record = await contacts(c, slug)
            assert record["contacts"] == []
            assert [e["status"] for e in record["exchanges"]] == ["answered", "cancelled"]
    run(tmp_path, scenario)


def test_refusals(tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        # Without a card there is no number to send from.
        assert (await c.call("POST", "/agents/ada/remote-contacts/000000000042/request"))[0] == 409
        ada = await card(c, "ada")
        cases = [
            ("POST", "/agents/ada/remote-contacts/12345/request", None, 400),
            ("POST", f"/agents/ada/remote-contacts/{ada}/request", None, 422),
            ("POST", "/agents/ada/remote-contacts/000000000042/accept", None, 404),
            ("POST", "/agents/ada/remote-contacts/000000000042/ask", {"question": "Hi", "id": "ab" * 16}, 422),
            ("POST", "/agents/ada/remote-contacts/000000000042/ask", {"question": "x" * 4001, "id": ASK_ID}, 422),
        ]
        for method, path, body, status in cases:
            assert (await c.call(method, path, body))[0] == status, path
        # A number that belongs to nobody here stays a request that is never answered.
        await c.call("POST", "/agents/ada/remote-contacts/000000000042/request")
        assert (await contacts(c, "ada"))["contacts"] == [{"number": "000000000042", "name": None, "status": "outgoing"}]
    run(tmp_path, scenario)
