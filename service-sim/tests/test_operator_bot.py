"""The operator bot: its token is checked when saved, and it starts a moment after it has ids and a token."""

import asyncio

from conftest import Service

TOKEN = "123456789:" + "A" * 35


def test_the_bot_starts_after_a_moment_and_refuses_a_malformed_token(tmp_path):
    async def scenario(c):
        for bad in ("not-a-token", "123:short"):
            assert (await c.call("PUT", "/secrets/QUILLMOOR_OPERATOR_BOT_TOKEN", {"value": bad}))[0] == 422
        assert (await c.call("GET", "/operator-bot"))[1]["token_set"] is False
        assert (await c.call("PUT", "/secrets/QUILLMOOR_OPERATOR_BOT_TOKEN", {"value": TOKEN}))[0] == 200
        status, record = await c.call("PUT", "/operator-bot", {"user_ids": [111, 222]})
        assert status == 200 and record["token_set"] is True and record["running"] is False
        failed = (await c.call("POST", "/operator-bot/test"))[1]["failed"]
        assert [f["user_id"] for f in failed] == [111, 222]
        await asyncio.sleep(0.25)
        assert (await c.call("GET", "/operator-bot"))[1]["running"] is True
        assert (await c.call("POST", "/operator-bot/test"))[1] == {"sent": [111, 222], "failed": []}
        assert (await c.call("PUT", "/operator-bot", {"user_ids": [1, 1]}))[0] == 422

    svc = Service(tmp_path / "data", extra_args=["--speed", "0.2"]).start()
    try:
        svc.run(scenario)
    finally:
        svc.stop()
