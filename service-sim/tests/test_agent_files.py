"""An agent's files and records the settings edit: soul file, own skills, prompt sections, shared
keys, today's usage and removal with its three choices."""

from __future__ import annotations

import os

import pytest

from conftest import Service, frames_until, is_turn_end


async def say(c, slug: str, message: str, session: str = "main") -> str:
    async with c.socket(slug, session) as ws:
        await ws.send_json({"message": message})
        frames = await frames_until(ws, is_turn_end)
    return frames[-1].get("response", "")


def test_soul_file_lives_in_the_workspace_and_the_agent_rewrites_it(service):
    async def scenario(c):
        await c.make_agent("ada")
        status, soul = await c.call("GET", "/agents/ada/soul")
        assert status == 200 and soul["exists"] and not soul["hatched"] and "<hatching>" in soul["content"]
        path = service.data_dir / "agents" / "ada" / "workspace" / "SOUL.md"
        assert path.read_text() == soul["content"]
        assert (await c.call("PUT", "/agents/ada/soul", {"content": "# Ada\nCalm and exact.\n"}))[1] == {
            "filename": "SOUL.md", "hatched": True}
        assert path.read_text() == "# Ada\nCalm and exact.\n"
        await say(c, "ada", "Please remember that I like short answers")
        content = (await c.call("GET", "/agents/ada/soul"))[1]["content"]
        assert content.startswith("# Ada\nCalm and exact.\n") and "I like short answers" in content
        assert (await c.call("GET", "/agents/ghost/soul"))[0] == 404
    service.run(scenario)


def test_own_skill_proposal_versions_lock_outside_change_restore_and_archive(service):
    async def scenario(c):
        await c.make_agent("ada")
        reply = await say(c, "ada", "learn weekly-review: start with the calendar")
        assert "waits for your OK" in reply
        (skill,) = (await c.call("GET", "/skills?agent=ada"))[1]["workspace"]
        assert skill["status"] == "proposed" and skill["pending"]["kind"] == "create"
        first = skill["pending"]["id"]
        status, text = await c.call("GET", f"/agents/ada/skills/own/weekly-review/body?proposal={first}")
        assert status == 200 and "start with the calendar" in text
        assert (await c.call("POST", "/agents/ada/skills/own/weekly-review/approve", {"proposal_id": first}))[0] == 200
        folder = service.data_dir / "agents" / "ada" / "workspace" / "skills" / "weekly-review"
        assert (folder / "SKILL.md").read_text() == text

        await say(c, "ada", "learn weekly-review: group tasks by project")
        skill = (await c.call("GET", "/skills?agent=ada"))[1]["workspace"][0]
        assert skill["pending"] == {"id": skill["pending"]["id"], "kind": "patch",
                                    "files_changed": ["SKILL.md", "examples.md"], "stale": False}
        # A patch's new file does not exist yet: its current text is not found.
        assert (await c.call("GET", "/agents/ada/skills/own/weekly-review/body?file=examples.md"))[0] == 404
        assert (await c.call("POST", "/agents/ada/skills/own/weekly-review/approve",
                             {"proposal_id": skill["pending"]["id"]}))[0] == 200
        assert (folder / "examples.md").exists()

        assert (await c.call("POST", "/agents/ada/skills/own/weekly-review/lock", {"locked": True}))[0] == 200
        assert "locked" in await say(c, "ada", "learn weekly-review: one more thing")
        with open(folder / "SKILL.md", "a") as f:
            f.write("- edited by hand\n")
        skill = (await c.call("GET", "/skills?agent=ada"))[1]["workspace"][0]
        assert (skill["n"], skill["changed_outside"], skill["changed_while_locked"]) == (3, True, True)
        history = (await c.call("GET", "/agents/ada/skills/own/weekly-review/history"))[1]
        assert history["current"] == 3 and [v["by"] for v in history["history"]] == ["outside", "agent", "agent"]

        assert (await c.call("POST", "/agents/ada/skills/own/weekly-review/restore", {"n": 2}))[0] == 200
        skill = (await c.call("GET", "/skills?agent=ada"))[1]["workspace"][0]
        assert (skill["n"], skill["changed_outside"]) == (4, False)
        assert "edited by hand" not in (folder / "SKILL.md").read_text()

        assert (await c.call("PUT", "/agents/ada/skills", {"bundle": "custom", "name": "weekly-review",
                                                           "active": False}))[0] == 200
        assert (await c.call("POST", "/agents/ada/skills/own/weekly-review/archive", {}))[0] == 200
        listing = (await c.call("GET", "/skills?agent=ada"))[1]
        assert listing["workspace"] == [] and [s["name"] for s in listing["archived"]] == ["weekly-review"]
        assert not folder.exists()
        assert (await c.call("POST", "/agents/ada/skills/own/weekly-review/unarchive"))[0] == 200
        assert (folder / "SKILL.md").exists()
    service.run(scenario)


def test_a_folder_added_by_hand_is_an_outside_skill_and_a_declined_proposal_leaves_nothing(service):
    async def scenario(c):
        await c.make_agent("ada")
        folder = service.data_dir / "agents" / "ada" / "workspace" / "skills" / "trips"
        folder.mkdir(parents=True)
        (folder / "SKILL.md").write_text("---\nname: trip-planner\ndescription: Trains first.\n---\n# Trips\n")
        (skill,) = (await c.call("GET", "/skills?agent=ada"))[1]["workspace"]
        assert (skill["provenance"], skill["name_mismatch"], skill["description"]) == ("outside", "trip-planner",
                                                                                       "Trains first.")
        assert (await c.call("POST", "/agents/ada/skills/own/trips/mark-mine"))[0] == 200
        assert (await c.call("GET", "/skills?agent=ada"))[1]["workspace"][0]["provenance"] == "owner"

        await say(c, "ada", "learn packing: charger first")
        pending = next(s for s in (await c.call("GET", "/skills?agent=ada"))[1]["workspace"] if s["name"] == "packing")
        assert (await c.call("POST", "/agents/ada/skills/own/packing/decline",
                             {"proposal_id": pending["pending"]["id"]}))[0] == 200
        assert [s["name"] for s in (await c.call("GET", "/skills?agent=ada"))[1]["workspace"]] == ["trips"]
    service.run(scenario)


def test_the_skill_writing_mode_decides_what_learning_does(service):
    async def scenario(c):
        await c.make_agent("ada")
        config = (await c.call("GET", "/agents/ada/config"))[1]
        for mode, reply, listed in (("off", "turned off", []), ("auto", "version 1", ["active"])):
            config["learned_skills"] = {"mode": mode}
            assert (await c.call("PUT", "/agents/ada/config", config))[0] == 200
            assert (await c.call("GET", "/skills?agent=ada"))[1]["learning_mode"] == mode
            assert reply in await say(c, "ada", "learn notes-style: bullet points")
            assert [s["status"] for s in (await c.call("GET", "/skills?agent=ada"))[1]["workspace"]] == listed
    service.run(scenario)


@pytest.mark.parametrize("name", ["..", "a%2Fb", "a%5Cb", "a.b", "a%20b", "%01x", "x" * 65])
def test_skill_names_with_separators_dots_control_characters_or_too_long_are_refused(service, name):
    async def scenario(c):
        await c.make_agent("ada", start=False)
        status, answer = await c.call("POST", f"/agents/ada/skills/own/{name}/lock", {"locked": True})
        assert status in (400, 404) and answer["detail"]
        if status == 400:
            assert "letters, digits" in answer["detail"]
        status, answer = await c.call("GET", "/agents/ada/skills/own/x/body?file=../../SOUL.md")
        assert status == 400
    service.run(scenario)


def test_prompt_sections_override_disable_and_reset(service):
    async def scenario(c):
        await c.make_agent("ada", start=False)
        answer = (await c.call("GET", "/agents/ada/prompt-sections"))[1]
        assert answer["rendered"] is False and all(s["rendered_text"] == "" for s in answer["sections"])
        await c.call("POST", "/agents/ada/start")
        await c.call("PUT", "/agents/ada/prompt-sections/style", {"enabled": True, "content": "## Style\nShort."})
        await c.call("PUT", "/agents/ada/prompt-sections/tools", {"enabled": False, "content": ""})
        sections = {s["key"]: s for s in (await c.call("GET", "/agents/ada/prompt-sections"))[1]["sections"]}
        assert (sections["style"]["has_content_override"], sections["style"]["rendered_text"]) == (True, "## Style\nShort.")
        assert (sections["tools"]["is_overridden"], sections["tools"]["has_content_override"],
                sections["tools"]["rendered_text"]) == (True, False, "")
        await c.call("PUT", "/agents/ada/prompt-sections/style", {"enabled": True, "content": ""})
        style = next(s for s in (await c.call("GET", "/agents/ada/prompt-sections"))[1]["sections"] if s["key"] == "style")
        assert style["is_overridden"] is False and style["rendered_text"].startswith("## Style\nDefault")
    service.run(scenario)


def test_shared_keys_are_kept_by_name_and_their_values_never_written(service):
    secret = "sk-live-0123456789abcdef"

    async def scenario(c):
        assert (await c.call("PUT", "/secrets/stripe_key-2", {"value": secret}))[0] == 200
        assert (await c.call("GET", "/secrets"))[1]["secrets"] == [
            {"key": "stripe_key-2", "set": True, "provider": None, "kind": "api_key"}]
        for bad in ("a%2Fb", "a..b", "a.b", "a%20b", "%0Ax", "k" * 65):
            status, answer = await c.call("PUT", f"/secrets/{bad}", {"value": secret})
            assert status == 400 and "letters, digits" in answer["detail"] and secret not in answer["detail"]
        assert (await c.call("DELETE", "/secrets/stripe_key-2"))[0] == 200
        assert (await c.call("GET", "/secrets"))[1]["secrets"] == []

    service.run(scenario)
    for root, _, files in os.walk(service.data_dir):
        for name in files:
            with open(os.path.join(root, name), "rb") as handle:
                assert secret.encode() not in handle.read(), name


def test_usage_records_how_each_turn_was_billed(service):
    """One turn under each kind of access: the plan, an API key, OpenRouter, and the ChatGPT and
    Gemini plans, whose cost is not reported."""
    async def scenario(c):
        await c.make_agent("ada")
        assert (await c.call("GET", "/agents/ada/usage"))[0] == 404
        await say(c, "ada", "hello")
        assert (await c.call("PUT", "/secrets/ANTHROPIC_API_KEY", {"value": "sk-ant-api03-" + "a" * 40}))[0] == 200
        assert (await c.call("POST", "/claude/cloud/select", {"mode": "api_key"}))[0] == 200
        await say(c, "ada", "hello")
        assert (await c.call("POST", "/openrouter/key", {"value": "sk-or-v1-" + "0" * 64}))[0] == 200
        assert (await c.call("POST", "/openrouter/select", {"model": "anthropic/claude-sonnet-4.5"}))[0] == 200
        await say(c, "ada", "hello")
        today = (await c.call("GET", "/agents/ada/usage?tz=Europe/Paris"))[1]["today"]
        assert today["total"] == 3 * 2400
        assert (today["metered_turns"], today["metered_cost_usd"]) == (1, 0.0042)
        assert (today["openrouter_turns"], today["estimated_turns"], today["openrouter_billed_calls"],
                today["openrouter_pending_calls"]) == (1, 1, 1, 0)
        assert today["by_engine"] == [{"engine": "claude", "cost_reported": True}]
        for engine in ("codex", "gemini"):
            await c.make_agent(engine)
            config = (await c.call("GET", f"/agents/{engine}/config"))[1]
            await c.call("PUT", f"/agents/{engine}/config", {**config, "engine": engine})
            await say(c, engine, "hello")
            today = (await c.call("GET", f"/agents/{engine}/usage"))[1]["today"]
            assert today["by_engine"] == [{"engine": engine, "cost_reported": False}] and today["cost_usd"] == 0
        assert (await c.call("GET", "/agents/ada/usage?tz=Mars%2FBase"))[0] == 400
    service.run(scenario)


def test_deleting_keeps_copies_or_deletes_the_files(service, tmp_path):
    async def scenario(c):
        for slug in ("keep", "copy", "gone"):
            await c.make_agent(slug, start=False)
        agents = service.data_dir / "agents"
        exports = service.data_dir / "exports"
        assert exports.is_dir()

        outside = tmp_path / "elsewhere"
        outside.mkdir()
        for copy_to, status in ((str(outside), 403), ("exports", 422), (str(agents / "copy" / "workspace"), 422),
                                (str(exports / "missing"), 422)):
            answer = await c.call("DELETE", "/agents/copy", {"delete_workspace": True, "copy_to": copy_to})
            assert answer[0] == status, (copy_to, answer)
        assert (agents / "copy").is_dir() and os.listdir(outside) == []

        status, answer = await c.call("DELETE", "/agents/copy", {"delete_workspace": True, "copy_to": str(exports)})
        assert status == 200 and answer == {"files_left": False, "path": str(exports / "copy")}
        assert (exports / "copy" / "workspace" / "SOUL.md").exists() and not (agents / "copy").exists()

        status, answer = await c.call("DELETE", "/agents/keep", {"delete_workspace": False, "copy_to": None})
        assert status == 200 and os.path.isfile(os.path.join(answer["path"], "workspace", "SOUL.md"))
        assert answer["path"].startswith(str(service.data_dir / "archived-agents")) and not (agents / "keep").exists()

        assert (await c.call("DELETE", "/agents/gone", {"delete_workspace": True}))[0] == 200
        assert not (agents / "gone").exists()
        assert (await c.call("GET", "/agents"))[1] == []
        assert not [name for name in os.listdir(service.data_dir / "state") if "copy" in name or "gone" in name]
    service.run(scenario)


def test_skills_soul_and_usage_survive_a_restart(tmp_path):
    svc = Service(tmp_path / "data").start()
    try:
        async def before(c):
            await c.make_agent("ada")
            await say(c, "ada", "learn weekly-review: calendar first")
            await c.call("PUT", "/agents/ada/soul", {"content": "# Ada\nKept.\n"})
        svc.run(before)
    finally:
        svc.stop()
    svc.start()
    try:
        async def after(c):
            assert (await c.call("GET", "/agents/ada/soul"))[1]["content"] == "# Ada\nKept.\n"
            (skill,) = (await c.call("GET", "/skills?agent=ada"))[1]["workspace"]
            assert skill["pending"]["kind"] == "create"
            assert (await c.call("GET", "/agents/ada/usage"))[0] == 200
        svc.run(after)
    finally:
        svc.stop()
