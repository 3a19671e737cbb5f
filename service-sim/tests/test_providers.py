"""The provider accounts as a first-run user meets them: Claude Code installed and signed in
through the streamed sign-in, API keys checked by their form, OpenRouter's catalogue, and every
Claude agent switched to OpenRouter and back."""

import asyncio
import json
import re

import aiohttp
import pytest

from conftest import Service, frames_until, is_turn_end

GOOD_OPENROUTER_KEY = "sk-or-v1-" + "0123456789abcdef" * 4
GOOD_ANTHROPIC_KEY = "sk-ant-api03-" + "A1b2C3d4" * 6


def start(tmp_path, *args, env=None):
    return Service(tmp_path / "data", extra_args=args, env=env).start()


async def sign_in(c, code=None):
    """Runs one streamed sign-in; gives its events. With `code`, sends it once the address is known."""
    events = []
    headers = {"Accept": "application/x-ndjson"}
    async with c.http.post(c.service.base + "/claude/login", headers=headers) as response:
        assert response.status == 200, await response.text()
        assert response.headers["Content-Type"].startswith("application/x-ndjson")
        async for line in response.content:
            if not line.strip():
                continue
            event = json.loads(line)
            events.append(event)
            if event["type"] == "url" and code is not None:
                status, _ = await c.call("POST", f"/claude/login/{event['attempt_id']}/code", {"code": code})
                assert status == 200
    return events


@pytest.fixture
def fresh(tmp_path):
    svc = start(tmp_path, "--fresh-user", "--seed-demo")
    yield svc
    svc.stop()


def test_fresh_user_installs_claude_code_and_signs_in(fresh):
    async def scenario(c):
        assert (await c.call("GET", "/agents"))[1] == [], "--fresh-user wins over --seed-demo"
        _, diagnostics = await c.call("GET", "/diagnostics")
        assert diagnostics["auth_state"] == "signed_out"
        assert diagnostics["claude_auth"]["loggedIn"] is False
        assert {t["name"]: t["available"] for t in diagnostics["tools"]}["claude"] is False
        status, refused = await c.call("POST", "/claude/login")
        assert status == 409 and "not installed" in refused["detail"]
        _, info = await c.call("GET", "/claude/install-info")
        assert info["command"] and info["docsUrl"].startswith("https://")

        _, installed = await c.call("POST", "/claude/install")
        assert installed["ok"] is True and installed["installed"] is True
        _, diagnostics = await c.call("GET", "/diagnostics")
        assert {t["name"]: t["available"] for t in diagnostics["tools"]}["claude"] is True
        _, auth = await c.call("GET", "/system/auth")
        assert (auth["auth_state"], auth["message"]) == ("signed_out", "Not signed in to Claude.")

        events = await sign_in(c)
        kinds = [e["type"] for e in events]
        assert kinds[0] == "progress" and "url" in kinds and kinds[-1] == "result"
        url = next(e for e in events if e["type"] == "url")
        assert re.fullmatch(r"[0-9a-f]{32}", url["attempt_id"])
        assert url["url"].startswith("https://claude.ai/oauth/authorize?") and url["attempt_id"] in url["url"]
        assert events[-1]["ok"] is True and events[-1]["auth"]["emailAddress"] == "you@example.org"
        _, diagnostics = await c.call("GET", "/diagnostics")
        assert diagnostics["auth_state"] == "ok" and diagnostics["claude_auth"]["loggedIn"] is True
    fresh.run(scenario)


def test_a_fresh_user_who_quits_halfway_keeps_what_was_done(tmp_path):
    svc = start(tmp_path, "--fresh-user")
    try:
        svc.run(lambda c: c.call("POST", "/claude/install"))
    finally:
        svc.stop()
    again = start(tmp_path, "--fresh-user")
    try:
        async def scenario(c):
            _, diagnostics = await c.call("GET", "/diagnostics")
            assert {t["name"]: t["available"] for t in diagnostics["tools"]}["claude"] is True
            assert diagnostics["claude_auth"]["loggedIn"] is False
        again.run(scenario)
    finally:
        again.stop()


def test_a_one_time_code_finishes_the_sign_in_at_once_and_sign_out_undoes_it(service):
    async def scenario(c):
        await c.call("POST", "/claude/logout")
        assert (await c.call("GET", "/system/auth"))[1]["auth_state"] == "signed_out"
        started = asyncio.get_running_loop().time()
        events = await sign_in(c, code="abc-123")
        assert asyncio.get_running_loop().time() - started < 2
        assert events[-1]["ok"] is True
        assert (await c.call("POST", "/claude/login/" + "0" * 32 + "/code", {"code": "x"}))[0] == 404
        assert (await c.call("GET", "/system/auth"))[1]["auth_state"] == "ok"
    service.run(scenario)


def test_sign_in_that_fails_once_then_works(tmp_path):
    svc = start(tmp_path, "--claude-sign-in", "fail-once")
    try:
        async def scenario(c):
            await c.call("POST", "/claude/logout")
            first = (await sign_in(c, code="1"))[-1]
            assert first["ok"] is False and "Try again" in first["error"]
            assert (await c.call("GET", "/diagnostics"))[1]["claude_auth"]["loggedIn"] is False
            second = (await sign_in(c, code="2"))[-1]
            assert second["ok"] is True
        svc.run(scenario)
    finally:
        svc.stop()


def test_sign_in_without_streaming_answers_one_result_and_one_sign_in_runs_at_a_time(service):
    async def scenario(c):
        async def plain():
            async with c.http.post(c.service.base + "/claude/login", headers={"Accept": "application/json"}) as r:
                return r.status, await r.json()
        first = asyncio.ensure_future(plain())
        await asyncio.sleep(0.5)
        status, busy = await c.call("POST", "/claude/login")
        assert status == 409 and "already running" in busy["detail"]
        status, result = await first
        assert status == 200 and result["ok"] is True and result["auth"]["loggedIn"] is True
    service.run(scenario)


def test_a_sign_in_dropped_by_the_user_leaves_nothing_running(service):
    async def scenario(c):
        async with c.http.post(c.service.base + "/claude/login", headers={"Accept": "application/x-ndjson"}) as r:
            await r.content.readline()
            r.close()
        await asyncio.sleep(0.3)
        assert (await sign_in(c, code="x"))[-1]["ok"] is True
    service.run(scenario)


def test_install_that_fails_says_why(tmp_path):
    svc = start(tmp_path, "--fresh-user", "--claude-install", "fail")
    try:
        async def scenario(c):
            _, answer = await c.call("POST", "/claude/install")
            assert answer["ok"] is False and answer["installed"] is False
            assert "permission denied" in answer["error"] and "EACCES" in answer["output"]
        svc.run(scenario)
    finally:
        svc.stop()


def test_streamed_sign_in_carries_cors_headers_for_the_window(tmp_path):
    svc = start(tmp_path)
    try:
        async def scenario(c):
            headers = {"Accept": "application/x-ndjson", "Origin": "quillmoor://app"}
            async with c.http.post(c.service.base + "/claude/login", headers=headers) as response:
                assert response.headers["Access-Control-Allow-Origin"] == "quillmoor://app"
                await response.read()
        svc.run(scenario)
    finally:
        svc.stop()


@pytest.mark.parametrize("value, status, says", [
    ("not a key", 422, "space or line break"),
    ("sk-ant-short", 422, "sk-ant-"),
    ("sk-ant-api03-has spaces inside it here", 422, "space or line break"),
    ("sk-or-v1-" + "0" * 64, 422, "sk-ant-"),
    (GOOD_ANTHROPIC_KEY, 200, None),
])
def test_anthropic_keys_are_checked_by_their_form_and_never_kept(service, value, status, says):
    async def scenario(c):
        answer = await c.call("PUT", "/secrets/ANTHROPIC_API_KEY", {"value": value})
        assert answer[0] == status, answer
        if says:
            assert says in answer[1]["detail"]
            assert (await c.call("GET", "/secrets"))[1]["secrets"] == []
    service.run(scenario)
    stored = "".join(p.read_text() for p in (service.data_dir / "state").glob("*.json"))
    assert value not in stored


def test_verification_checks_the_saved_anthropic_key(service):
    async def scenario(c):
        assert (await c.call("POST", "/system/auth/verify"))[1]["checked"] is False
        await c.call("PUT", "/secrets/ANTHROPIC_API_KEY", {"value": "sk-ant-admin01-" + "x" * 40})
        assert (await c.call("POST", "/system/auth/verify"))[1] == {"auth_state": "api_key_invalid", "checked": True}
        await c.call("PUT", "/secrets/ANTHROPIC_API_KEY", {"value": GOOD_ANTHROPIC_KEY})
        assert (await c.call("POST", "/system/auth/verify"))[1] == {"auth_state": "ok", "checked": True}
        rows = (await c.call("GET", "/secrets"))[1]["secrets"]
        assert [r["key"] for r in rows] == ["ANTHROPIC_API_KEY"] and "verdict" not in rows[0]
    service.run(scenario)


def test_openrouter_catalogue_is_long_and_varied(service):
    async def scenario(c):
        _, answer = await c.call("GET", "/openrouter/models?refresh=false")
        models = answer["models"]
        assert 250 <= len(models) <= 400 and answer["stale"] is False
        assert len({m["id"] for m in models}) == len(models)
        assert any("tools" not in m["supported_parameters"] for m in models)
        assert any(m["input_modalities"] == ["image"] for m in models)
        assert any(m["context_length"] == 8192 for m in models)
        assert any((m.get("reasoning") or {}).get("supported_efforts") for m in models)
        assert (await c.call("GET", "/openrouter/models?refresh=maybe"))[0] == 400
    service.run(scenario)


def test_switching_every_claude_agent_to_openrouter_and_back(tmp_path):
    svc = start(tmp_path, "--seed-demo")
    try:
        async def scenario(c):
            model = "anthropic/claude-sonnet-4.5"
            status, refused = await c.call("POST", "/openrouter/select", {"model": model})
            assert status == 409 and "key" in refused["detail"]
            status, refused = await c.call("POST", "/openrouter/key", {"value": "sk-or-v1-not-a-real-key"})
            assert status == 422 and "openrouter.ai" in refused["detail"]
            assert (await c.call("GET", "/openrouter"))[1]["key_set"] is False
            status, saved = await c.call("POST", "/openrouter/key", {"value": " " + GOOD_OPENROUTER_KEY + "\n"})
            assert status == 200 and saved == {"reload": {"failed": []}}
            assert (await c.call("POST", "/openrouter/select", {"model": "nobody/nothing"}))[0] == 422

            status, chosen = await c.call("POST", "/openrouter/select", {
                "model": model + ":nitro", "summary_model": None, "fast_model": "google/gemini-2.5-flash",
                "subagent_model": None})
            assert status == 200 and chosen["auth_mode"] == "openrouter"
            account = (await c.call("GET", "/openrouter"))[1]
            assert account["model"] == model + ":nitro" and account["fast_model"] == "google/gemini-2.5-flash"
            assert (await c.call("GET", "/agents/ada/config"))[1]["claude"]["provider"] == "openrouter"
            assert "provider" not in (await c.call("GET", "/agents/bruno/config"))[1].get("claude", {}), \
                "a ChatGPT agent is not switched"
            await c.make_agent("newcomer")
            assert (await c.call("GET", "/agents/newcomer/config"))[1]["claude"]["provider"] == "openrouter"

            status, restored = await c.call("POST", "/openrouter/restore")
            assert status == 200 and restored["auth_mode"] == "subscription"
            for slug in ("ada", "newcomer"):
                assert (await c.call("GET", f"/agents/{slug}/config"))[1]["claude"]["provider"] == "subscription"
            assert (await c.call("GET", "/system/auth"))[1]["auth_mode"] == "subscription"
        svc.run(scenario)
    finally:
        svc.stop()
    stored = "".join(p.read_text() for p in (tmp_path / "data" / "state").glob("*.json"))
    assert GOOD_OPENROUTER_KEY not in stored


def test_a_new_agent_greets_the_user_when_asked_by_the_hidden_first_message(service):
    async def scenario(c):
        await c.make_agent("juniper")
        async with c.socket("juniper") as ws:
            await ws.send_json({"message": "(SYSTEM: This is the very first moment the user has opened a chat with "
                                           "you — they haven't said anything yet. Greet them warmly.)"})
            frames = await frames_until(ws, is_turn_end)
        reply = frames[-1]["response"]
        assert reply.startswith("Hi, I’m Juniper") and "SYSTEM" not in reply
    service.run(scenario)
