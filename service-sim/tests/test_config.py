"""Agent configuration documents: validation, ignored settings, reload answers, the learning review
and the runtime model lists."""

import json

import pytest

from conftest import frames_until, is_turn_end


def put(c, slug, doc, **wrapper):
    body = {"config": doc, **wrapper} if wrapper else doc
    return c.call("PUT", f"/agents/{slug}/config", body)


def edit_stored_agent(service, slug, change):
    """Edits the saved document by hand while the service is stopped, as a user editing the file would."""
    service.stop()
    path = service.data_dir / "state" / "agents.json"
    state = json.loads(path.read_text())
    change(state["agents"][slug])
    path.write_text(json.dumps(state))
    service.start()


def test_a_save_keeps_unknown_members_and_tells_what_the_running_agent_reloaded(service):
    async def scenario(c):
        await c.make_agent("ada")
        _, doc = await c.call("GET", "/agents/ada/config")
        doc["heartbeat"] = {"enabled": True, "interval_minutes": 45}
        doc["my_own_notes"] = {"kept": ["as", "is"]}
        status, answer = await put(c, "ada", doc, description="Updated heartbeat settings")
        assert status == 200
        assert answer["reload_failed"] is False
        assert sorted(answer["reloaded"]["changes"]) == [
            "heartbeat.enabled updated", "heartbeat.interval_minutes updated", "my_own_notes.kept updated"]
        _, stored = await c.call("GET", "/agents/ada/config")
        assert stored["heartbeat"] == {"enabled": True, "interval_minutes": 45}
        assert stored["my_own_notes"] == {"kept": ["as", "is"]}
        assert (await c.call("GET", "/agents/ada/config/errors"))[1] == {"config_errors": []}

        # A change that only takes effect after a restart says so; a stopped agent reloads nothing.
        doc = stored
        doc["workspace"] = {"autocommit": True}
        _, answer = await put(c, "ada", doc)
        assert answer["reloaded"]["changes"] == ["workspace.autocommit updated (requires restart)"]
        await c.call("POST", "/agents/ada/stop")
        doc["workspace"] = {"autocommit": False}
        _, answer = await put(c, "ada", doc)
        assert answer == {"reloaded": None, "reload_failed": False, "reload_blocked_by": []}
    service.run(scenario)


@pytest.mark.parametrize("path, value, detail", [
    (("heartbeat", "interval_minutes"), 0, "heartbeat.interval_minutes must be a whole number of minutes from 1 to 1440"),
    (("heartbeat", "interval_minutes"), "often", "heartbeat.interval_minutes must be"),
    (("heartbeat", "enabled"), 5, "heartbeat.enabled must be true or false"),
    (("heartbeat", "active_hours"), "25:00-06:00", "heartbeat.active_hours must be"),
    (("heartbeat", "timezone"), "Mars/Olympus", "heartbeat.timezone must be a time zone"),
    (("dream", "schedule"), "every night", "dream.schedule must be a five-field schedule"),
    (("learning", "max_reviews_per_day"), 13, "learning.max_reviews_per_day must be a whole number from 0 to 12"),
    (("claude", "max_budget_usd"), 5000, "claude.max_budget_usd must be an amount above $0 and at most $1000"),
    (("claude", "max_budget_usd"), "2", "claude.max_budget_usd must be"),
    (("claude", "effort"), "extreme", "claude.effort must be one of low, medium, high, xhigh, max"),
    (("schedules", "other_chats"), 0, "schedules.other_chats must be one_shot or off"),
    (("engine",), "abacus", "engine must be one of"),
    (("telegram", "allowed_user_ids"), [123, "12a"], "telegram.allowed_user_ids must be a list of Telegram ids"),
    (("telegram", "main_chat_id"), "home", "telegram.main_chat_id must be a Telegram chat id"),
    (("busy_mode", "whatsapp"), "later", "busy_mode.whatsapp must be steer, interrupt or queue"),
])
def test_values_the_service_cannot_use_are_refused_and_change_nothing(service, path, value, detail):
    async def scenario(c):
        await c.make_agent("ada")
        _, before = await c.call("GET", "/agents/ada/config")
        doc = json.loads(json.dumps(before))
        holder = doc
        for key in path[:-1]:
            holder = holder.setdefault(key, {})
        holder[path[-1]] = value
        status, answer = await put(c, "ada", doc, description="A change")
        assert status == 422
        assert answer["detail"].startswith(detail)
        assert (await c.call("GET", "/agents/ada/config"))[1] == before
    service.run(scenario)


def test_the_wrapped_form_removes_listed_paths_and_checks_its_members(service):
    async def scenario(c):
        await c.make_agent("ada")
        _, doc = await c.call("GET", "/agents/ada/config")
        doc["claude"]["subagent_model"] = "haiku"
        assert (await put(c, "ada", doc))[0] == 200
        status, _ = await put(c, "ada", doc, description="Switch Claude subagent model", remove=["claude.subagent_model"])
        assert status == 200
        assert "subagent_model" not in (await c.call("GET", "/agents/ada/config"))[1]["claude"]
        for wrapper in ({"remove": "claude.model"}, {"summary_provider_choice": "maybe"}, {"description": 3}):
            assert (await put(c, "ada", doc, **wrapper))[0] == 422
        assert (await c.call("PUT", "/agents/ada/config", ["not", "an", "object"]))[0] == 422
    service.run(scenario)


def test_settings_already_in_the_file_are_kept_listed_and_block_the_reload_when_the_agent_cannot_use_them(service):
    async def scenario(c):
        await c.make_agent("ada")
    service.run(scenario)

    def hand_edit(agent):
        agent["config"]["heartbeat"] = {"interval_minutes": "often"}
        agent["status"] = "running"
    edit_stored_agent(service, "ada", hand_edit)

    async def after_edit(c):
        _, errors = await c.call("GET", "/agents/ada/config/errors")
        assert errors["config_errors"] == [{
            "field": "heartbeat.interval_minutes", "reason": 'It must be a whole number of minutes from 1 to 1440, not "often"',
            "effect": "The default is used instead.", "blocks_start": False}]
        # Saving something else keeps the ignored line as it was instead of refusing the save.
        _, doc = await c.call("GET", "/agents/ada/config")
        doc["continuity"] = {"enabled": False}
        status, answer = await put(c, "ada", doc, description="Turn off: Bring context from your other chats")
        assert status == 200 and answer["reloaded"]["changes"] == ["continuity.enabled updated"]
    service.run(after_edit)

    edit_stored_agent(service, "ada", lambda agent: agent["config"].update(engine="abacus"))

    async def blocked(c):
        _, doc = await c.call("GET", "/agents/ada/config")
        doc["continuity"] = {"enabled": True}
        status, answer = await put(c, "ada", doc)
        assert status == 200
        assert answer == {"reloaded": None, "reload_failed": True, "reload_blocked_by": ["engine"]}
        _, errors = await c.call("GET", "/agents/ada/config/errors")
        assert [(e["field"], e["blocks_start"]) for e in errors["config_errors"]] == [
            ("engine", True), ("heartbeat.interval_minutes", False)]
    service.run(blocked)


def test_a_file_the_service_cannot_read_is_reported_and_never_overwritten(service):
    async def scenario(c):
        await c.make_agent("ada")
    service.run(scenario)
    edit_stored_agent(service, "ada", lambda agent: agent.update(config_unreadable="line 3: bad indentation"))

    async def after(c):
        status, answer = await c.call("GET", "/agents/ada/config")
        assert status == 409 and "line 3: bad indentation" in answer["detail"]
        _, errors = await c.call("GET", "/agents/ada/config/errors")
        assert errors["config_errors"][0]["field"] == "tolve.yaml"
        assert errors["config_errors"][0]["blocks_start"] is True
        assert (await put(c, "ada", {"name": "Ada"}))[0] == 409
    service.run(after)


def test_the_learning_review_follows_the_default_counts_todays_reviews_and_persists(service):
    async def scenario(c):
        await c.make_agent("ada")
        _, record = await c.call("GET", "/agents/ada/learning")
        assert record["mode"] == "auto" and record["enabled"] is True and record["why"]
        assert record["today"]["reviews"] == 0 and record["recent"] == []
        async with c.socket("ada") as ws:
            for _ in range(4):
                await ws.send_json({"type": "chat", "message": "hello"})
                await frames_until(ws, is_turn_end)
        _, record = await c.call("GET", "/agents/ada/learning")
        assert record["today"]["triage"] == 4 and record["today"]["reviews"] == 2
        # The turns ran on the family's newest model, which is what the usage lists as run.
        _, ran = await c.call("GET", "/agents/ada/usage/models")
        assert ran == {"models": [{"model": "claude-sonnet-4-5"}]}
        assert [entry["outcome"] for entry in record["recent"]] == ["nothing", "applied"]
        assert record["today"]["input_tokens"] > 0 and record["today"]["capped"] is False

        # Settings written to the document replace the defaults; the limit caps the day.
        _, doc = await c.call("GET", "/agents/ada/config")
        doc["learning"] = {"enabled": True, "max_reviews_per_day": 2}
        assert (await put(c, "ada", doc, description="Updated learning review settings"))[0] == 200
        _, record = await c.call("GET", "/agents/ada/learning")
        assert record["mode"] != "auto" and "why" not in record
        assert record["today"]["reviews_cap"] == 2 and record["today"]["capped"] is True
    service.run(scenario)
    service.stop()
    service.start()

    async def after_restart(c):
        _, record = await c.call("GET", "/agents/ada/learning")
        assert record["today"]["reviews"] == 2 and len(record["recent"]) == 2
    service.run(after_restart)


def test_runtime_models_answer_the_agents_engine_with_efforts_and_a_default(service):
    async def scenario(c):
        status, _ = await c.call("POST", "/agents", {"slug": "bruno", "engine": "codex"})
        assert status == 201
        assert (await c.call("GET", "/agents/bruno/usage/models")) == (200, {"models": []})
        _, answer = await c.call("GET", "/agents/bruno/runtime/models")
        assert answer["engine"] == "codex"
        defaults = [m["model"] for m in answer["models"] if m["isDefault"]]
        assert defaults == ["gpt-5-codex"]
        assert all(m["defaultReasoningEffort"] in m["supportedReasoningEfforts"] for m in answer["models"])
    service.run(scenario)


def test_the_runtime_accounts_sign_in_as_the_panels_expect(service):
    async def scenario(c):
        _, codex = await c.call("GET", "/system/codex")
        assert codex["available"] is True and codex["cli"]["state"] == "missing"
        assert (await c.call("POST", "/system/codex/login"))[0] == 409
        _, codex = await c.call("POST", "/system/codex/install")
        assert codex["cli"]["state"] == "compatible" and codex["install_message"]
        _, codex = await c.call("POST", "/system/codex/login")
        assert codex["state"] == "waiting"
        assert codex["auth_url"].startswith("https://auth.openai.com/oauth/authorize?")
        assert (await c.call("POST", f"/system/codex/login/{codex['attempt_id']}/adopt"))[0] == 404
        states = [(await c.call("GET", "/system/codex"))[1]["state"] for _ in range(2)]
        assert states == ["waiting", "ready"]
        status, codex = await c.call("POST", f"/system/codex/login/{codex['attempt_id']}/adopt")
        assert status == 200, codex
        assert codex["connected"] is True

        _, gemini = await c.call("POST", "/system/gemini/login")
        for _ in range(2):
            _, gemini = await c.call("GET", "/system/gemini")
        assert gemini["connected"] is True and gemini["tier"]
        _, auth = await c.call("GET", "/system/auth")
        assert {name: e["connected"] for name, e in auth["engines"].items()} == {"codex": True, "gemini": True}
    service.run(scenario)
