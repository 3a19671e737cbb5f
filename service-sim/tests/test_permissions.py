"""Permission modes and their record, tool rules, the team and agent-to-agent limits."""

import json

import pytest

from conftest import frames_until, is_turn_end


async def ask_and_answer(c, slug, decision, scope="once"):
    """Runs one turn that wants a command and answers its card; returns the turn's last frames."""
    async with c.socket(slug) as ws:
        await ws.send_json({"message": "this needs permission"})
        request = (await frames_until(ws, lambda f: f.get("event_type") == "PermissionRequest"))[-1]
        await c.call("POST", f"/agents/{slug}/permissions/{request['tool_use_id']}", {"decision": decision, "scope": scope})
        return await frames_until(ws, is_turn_end)


async def run_unasked(c, slug):
    async with c.socket(slug) as ws:
        await ws.send_json({"message": "this needs permission"})
        return await frames_until(ws, is_turn_end)


def test_answers_and_mode_changes_are_recorded_newest_first_and_filtered(service):
    async def scenario(c):
        await c.make_agent("ada")
        assert (await c.call("GET", "/agents/ada/permission-decisions"))[1] == {"decisions": [], "next": None}
        await ask_and_answer(c, "ada", "deny")
        await ask_and_answer(c, "ada", "allow", "session")
        # The same chat's next request is let through by the earlier Allow in this chat.
        await run_unasked(c, "ada")
        await c.call("PUT", "/agents/ada/permission", {"permission_mode": "acceptEdits"})
        _, page = await c.call("GET", "/agents/ada/permission-decisions?limit=50")
        kinds = [(d["basis"], d["decision"]) for d in page["decisions"]]
        assert kinds == [("mode_change", "allow"), ("session_allow", "allow"), ("person", "allow"), ("person", "deny")]
        mode, session, allowed = page["decisions"][:3]
        assert mode["summary"] == "Ask first → Auto-edit" and mode["surface"] == "app"
        assert session["granted_by"] == allowed["id"] and allowed["scope"] == "session" and allowed["session_applied"] is True
        assert allowed["tool"] == "Bash" and allowed["summary"] == "rm -rf build/cache"

        people = (await c.call("GET", "/agents/ada/permission-decisions?show=people"))[1]["decisions"]
        assert [d["basis"] for d in people] == ["mode_change", "person", "person"]
        denied = (await c.call("GET", "/agents/ada/permission-decisions?show=denied"))[1]["decisions"]
        assert [d["decision"] for d in denied] == ["deny"]

        # Pages follow each other through the cursor without repeats.
        first = (await c.call("GET", "/agents/ada/permission-decisions?limit=3"))[1]
        rest = (await c.call("GET", f"/agents/ada/permission-decisions?limit=3&cursor={first['next']}"))[1]
        assert [d["id"] for d in first["decisions"] + rest["decisions"]] == [d["id"] for d in page["decisions"]]
        assert rest["next"] is None
        assert (await c.call("GET", "/agents/ada/permission-decisions?show=some"))[0] == 422
        assert (await c.call("GET", "/agents/ada/permission-decisions?cursor=pd-nothing"))[0] == 422
        assert (await c.call("GET", "/agents/nobody/permission-decisions"))[0] == 404
    service.run(scenario)


@pytest.mark.parametrize("config, asked, outcome", [
    ({"permission_mode": "bypassPermissions"}, False, None),
    ({"permission_mode": "plan"}, False, "hard_block"),
    ({"claude": {"allowed_tools": ["Bash(rm *)"]}}, False, None),
    ({"claude": {"disallowed_tools": ["Bash"]}}, False, "hard_block"),
    ({"permission_mode": "acceptEdits"}, True, "person"),
])
def test_the_mode_and_tool_rules_decide_before_anyone_is_asked(service, config, asked, outcome):
    async def scenario(c):
        await c.make_agent("ada")
        _, doc = await c.call("GET", "/agents/ada/config")
        if "permission_mode" in config:
            await c.call("PUT", "/agents/ada/permission", {"permission_mode": config["permission_mode"]})
        if "claude" in config:
            doc["claude"].update(config["claude"])
            assert (await c.call("PUT", "/agents/ada/config", doc))[0] == 200
        frames = await (ask_and_answer(c, "ada", "allow") if asked else run_unasked(c, "ada"))
        assert any(f.get("event_type") == "PermissionRequest" for f in frames) is False
        decisions = (await c.call("GET", "/agents/ada/permission-decisions"))[1]["decisions"]
        tool_entries = [d["basis"] for d in decisions if d["basis"] != "mode_change"]
        assert tool_entries == ([outcome] if outcome else [])
    service.run(scenario)


@pytest.mark.parametrize("path, value", [
    (("claude", "allowed_tools"), ["Bash(git *"]),
    (("claude", "disallowed_tools"), ["rm -rf"]),
    (("team",), [{"name": "Sam", "keys": [5]}]),
    (("inter_agent", "max_concurrent_rooms"), 0),
    (("inter_agent", "max_turns_per_room"), True),
    (("inter_agent", "can_initiate_with"), "agent:bob"),
])
def test_unusable_permission_settings_are_refused(service, path, value):
    async def scenario(c):
        await c.make_agent("ada")
        _, doc = await c.call("GET", "/agents/ada/config")
        holder = doc
        for key in path[:-1]:
            holder = holder.setdefault(key, {})
        holder[path[-1]] = value
        status, answer = await c.call("PUT", "/agents/ada/config", doc)
        assert status == 422 and ".".join(path) in answer["detail"]
    service.run(scenario)


@pytest.mark.parametrize("inter_agent, refusal", [
    ({"enabled": False}, "Agent-to-agent conversations are off for ada"),
    ({"enabled": True, "can_initiate_with": []}, "ada may not start a conversation with bob"),
    ({"enabled": True, "can_initiate_with": [" agent:bob "], "max_turns_per_room": 1}, "ran out of turns (1)"),
    ({"enabled": True, "can_initiate_with": ["agent:bob"]}, None),
])
def test_a_scripted_agent_keeps_to_its_agent_to_agent_settings(service, inter_agent, refusal):
    async def scenario(c):
        await c.make_agent("ada")
        await c.make_agent("bob")
        await c.call("POST", "/agents/bob/start")
        _, doc = await c.call("GET", "/agents/ada/config")
        doc["inter_agent"] = inter_agent
        assert (await c.call("PUT", "/agents/ada/config", doc))[0] == 200
        async with c.socket("ada") as ws:
            await ws.send_json({"message": "ask bob about Friday"})
            frames = await frames_until(ws, is_turn_end)
        text = frames[-1]["response"]
        if refusal:
            assert refusal in text
        else:
            assert "bob answered: Friday 10:00–11:30 is free" in text
    service.run(scenario)
