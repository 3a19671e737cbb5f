"""The agent's tools: search keys and their order, the browser runtime's installation, captured logins."""

import asyncio

import pytest

from conftest import Service


def run_with(tmp_path, args, scenario):
    svc = Service(tmp_path / "data", extra_args=args).start()
    try:
        svc.run(scenario)
    finally:
        svc.stop()


async def install(c, slug="ada"):
    """Starts the installation and reads its status until it stops; returns every status read."""
    assert (await c.call("POST", f"/agents/{slug}/browser/provision", {"force": False}))[0] == 200
    seen = []
    for _ in range(100):
        seen.append((await c.call("GET", f"/agents/{slug}/browser/provision-status"))[1])
        if not seen[-1]["running"]:
            return seen
        await asyncio.sleep(0.05)
    raise AssertionError("the installation never ended")


def test_the_browser_installs_with_progress_then_is_ready(tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        seen = await install(c)
        assert seen[0]["running"] is True and seen[0]["state"] == "provisioning"
        assert seen[-1] == {"state": "provisioned", "running": False, "error": None}
        # Asked again once installed, nothing starts over.
        assert (await c.call("POST", "/agents/ada/browser/provision", {}))[0] == 200
        assert (await c.call("GET", "/agents/ada/browser/provision-status"))[1]["state"] == "provisioned"
    run_with(tmp_path, ["--browser-install-seconds", "0.3"], scenario)


def test_a_failing_installation_reports_its_error_and_can_be_retried(tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        seen = await install(c)
        assert seen[-1]["state"] == "not_provisioned" and "connection was reset" in seen[-1]["error"]
        assert (await install(c))[-1]["running"] is False
    run_with(tmp_path, ["--browser-install-seconds", "0.2", "--browser-install-fails"], scenario)


def test_search_keys_are_shared_keys_of_a_search_provider_in_the_agents_order(service):
    async def scenario(c):
        await c.make_agent("ada")
        assert (await c.call("PUT", "/secrets/brave_main", {"value": "k1", "provider": "brave"}))[0] == 200
        assert (await c.call("PUT", "/secrets/exa-2", {"value": "k2", "provider": "exa"}))[0] == 200
        assert (await c.call("PUT", "/secrets/has%20blank", {"value": "k3", "provider": "exa"}))[0] == 400
        rows = {row["key"]: row for row in (await c.call("GET", "/secrets"))[1]["secrets"]}
        assert rows["brave_main"]["kind"] == "search_provider" and rows["exa-2"]["provider"] == "exa"
        assert all("k1" not in str(row) for row in rows.values())
        status, answer = await c.call("PUT", "/agents/ada/web-search", {"key_order": ["exa-2", "brave_main"]})
        assert status == 200 and answer["reloaded"]["changes"] == ["search key order updated"]
        assert (await c.call("GET", "/agents/ada/web-search"))[1]["key_order"] == ["exa-2", "brave_main"]
        assert (await c.call("PUT", "/agents/ada/web-search", {"key_order": ["bad name"]}))[0] == 422
    service.run(scenario)


def test_a_captured_login_is_listed_once_by_domain_and_revoked(service):
    async def scenario(c):
        await c.make_agent("ada")
        for _ in range(2):
            await c.call("POST", "/agents/ada/browser/capture", {"origin": "https://example.com"})
            assert (await c.call("GET", "/agents/ada/browser/capture-status"))[1]["running"] is True
            await c.call("POST", "/agents/ada/browser/capture/save")
        assert (await c.call("GET", "/agents/ada/browser/capture-status"))[1]["saved_path"]
        sessions = (await c.call("GET", "/agents/ada/browser/sessions"))[1]["sessions"]
        assert [(s["origin"], s["stale"]) for s in sessions] == [("https://example.com", False)]
        await c.call("POST", "/agents/ada/browser/sessions/revoke", {"origin": "https://example.com"})
        assert (await c.call("GET", "/agents/ada/browser/sessions"))[1]["sessions"] == []
    service.run(scenario)
