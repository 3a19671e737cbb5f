"""Application updates: checks against the release feed, the background download, the prepare job
with its progress, the hand-over and its cancellation, outcomes, and the Claude Code updater."""

import asyncio

import pytest

from tolved.updates import version_key


async def until(c, check, timeout=10):
    """The update record once `check(record)` holds."""
    deadline = asyncio.get_running_loop().time() + timeout
    while True:
        _, record = await c.call("GET", "/system/update")
        if check(record):
            return record
        assert asyncio.get_running_loop().time() < deadline, f"the record never got there: {record}"
        await asyncio.sleep(0.05)


async def ready_release(c, version="0.5.0", **knobs):
    """A newer release found by a check and downloaded."""
    status, _ = await c.call("PUT", "/_sim/update", {"release": version, **knobs})
    assert status == 200
    status, found = await c.call("POST", "/system/update/check")
    assert status == 200
    assert (found["state"], found["latest"], found["installed"]) == ("available", version, "0.4.32")
    assert found["notes_url"] == f"https://quillmoor.example/releases/{version}"
    return await until(c, lambda r: r["download"]["state"] == "ready")


@pytest.mark.parametrize("knobs, state, reason", [
    ({}, "up_to_date", None),
    ({"release": "0.4.9"}, "ahead", None),
    ({"release": "0.10.0"}, "available", None),
    ({"no_platform": True}, "unknown", "no_platform"),
])
def test_a_check_compares_the_feed_with_the_installed_version(service, knobs, state, reason):
    async def scenario(c):
        _, first = await c.call("GET", "/system/update")
        assert first["check"] is True and first["checked_at"], "automatic checks look once at start"
        await c.call("PUT", "/_sim/update", knobs)
        _, record = await c.call("POST", "/system/update/check")
        assert (record["state"], record["reason"]) == (state, reason)
    service.run(scenario)


def test_versions_order_by_number_not_by_text():
    assert version_key("0.10.0") > version_key("0.9.2") > version_key("0.9")


def test_a_newer_release_downloads_is_prepared_with_progress_staged_and_cancelled_after_the_hand_over(service):
    async def scenario(c):
        await c.call("PUT", "/_sim/update", {"release": "0.5.0", "download_seconds": 0.5, "stage_seconds": 1})
        _, found = await c.call("POST", "/system/update/check")
        assert found["download"] == {"state": "downloading", "version": "0.5.0", "progress": 0.0}
        seen = await until(c, lambda r: 0 < r["download"].get("progress", 0) < 1)
        assert seen["download"]["state"] == "downloading"
        await until(c, lambda r: r["download"] == {"state": "ready", "version": "0.5.0"})

        status, started = await c.call("POST", "/system/update/prepare", {"version": "0.5.0", "anyway": False})
        assert status == 202 and started["job"]["state"] == "backing_up"
        status, again = await c.call("POST", "/system/update/prepare", {"version": "0.5.0"})
        assert (status, again["detail"]) == (409, "An update is already being prepared.")
        middle = await until(c, lambda r: r["job"]["state"] == "staging" and r["job"]["progress"] > 0)
        assert middle["job"]["progress"] <= 1
        await until(c, lambda r: r["job"]["state"] == "staged")

        status, handed = await c.call("POST", "/system/update/install", {"version": "0.5.0"})
        assert (status, handed["started_by"], handed["job"]["state"]) == (200, "app", "handed_over")
        status, cancelled = await c.call("DELETE", "/system/update/job")
        assert (status, cancelled["job"]["state"]) == (200, "cancelled")
        _, record = await c.call("GET", "/system/update")
        assert record["job"]["state"] == "cancelled"
        assert record["installed"] == "0.4.32" and record["last_result"] is None, "nothing was changed"
    service.run(scenario)


def test_busy_agents_are_named_until_the_user_goes_ahead_anyway(service):
    async def scenario(c):
        await ready_release(c, busy=["ada", "bruno"])
        status, answer = await c.call("POST", "/system/update/prepare", {"version": "0.5.0"})
        assert (status, answer["busy"]) == (409, ["ada", "bruno"])
        status, answer = await c.call("POST", "/system/update/prepare", {"version": "0.5.0", "anyway": True})
        assert status == 202
    service.run(scenario)


@pytest.mark.parametrize("method, path, body, status, detail", [
    ("POST", "/system/update/prepare", {"version": "0.6.0"}, 409, "Quillmoor 0.6.0 isn’t downloaded and ready to install."),
    ("POST", "/system/update/prepare", {"anyway": True}, 422, "'version' is required."),
    ("POST", "/system/update/install", {"version": "0.5.0"}, 409, "No update is ready to install."),
    ("POST", "/system/update/retry", {"version": "0.5.0"}, 409, "There is no failed update to 0.5.0 to try again."),
    ("PUT", "/system/update/settings", {"check": "yes"}, 422, "'check' has the wrong type."),
    ("PUT", "/_sim/update", {"colour": "red"}, 422, "Unknown members: colour."),
])
def test_requests_that_do_not_fit_the_state_are_refused_with_a_reason(service, method, path, body, status, detail):
    async def scenario(c):
        await ready_release(c)
        answer = await c.call(method, path, body)
        assert answer == (status, {"detail": detail})
    service.run(scenario)


@pytest.mark.parametrize("refusal, status", [("helper_start_failed", 500), ("update_in_progress", 409)])
def test_a_refused_hand_over_keeps_the_staged_job(service, refusal, status):
    async def scenario(c):
        await ready_release(c)
        await c.call("POST", "/system/update/prepare", {"version": "0.5.0"})
        await until(c, lambda r: r["job"]["state"] == "staged")
        await c.call("PUT", "/_sim/update", {"install_refusal": refusal})
        assert await c.call("POST", "/system/update/install", {"version": "0.5.0"}) == (status, {"detail": refusal})
        _, record = await c.call("GET", "/system/update")
        assert record["job"]["state"] == "staged"
    service.run(scenario)


def test_a_job_that_fails_records_the_outcome_with_its_reason(service):
    async def scenario(c):
        await ready_release(c, job_failure="low_disk")
        await c.call("POST", "/system/update/prepare", {"version": "0.5.0"})
        record = await until(c, lambda r: r["job"]["state"] == "failed")
        assert record["job"]["reason"] == "low_disk"
        result = record["last_result"]
        assert (result["state"], result["reason"], result["version"], result["from_version"]) == \
            ("failed", "low_disk", "0.5.0", "0.4.32")
        assert result["finished_at"]
    service.run(scenario)


def test_a_hand_over_to_the_service_installs_the_release_and_records_it_done(service):
    async def scenario(c):
        await ready_release(c, started_by="tolved")
        await c.call("POST", "/system/update/prepare", {"version": "0.5.0"})
        await until(c, lambda r: r["job"]["state"] == "staged")
        status, handed = await c.call("POST", "/system/update/install", {"version": "0.5.0"})
        assert (status, handed["started_by"]) == (200, "tolved")
        record = await until(c, lambda r: r["installed"] == "0.5.0")
        assert (record["state"], record["last_result"]["state"], record["last_result"]["from_version"]) == \
            ("up_to_date", "done", "0.4.32")
    service.run(scenario)


def test_a_rolled_back_update_is_retried_once(service):
    async def scenario(c):
        await ready_release(c)
        rolled_back = {"version": "0.5.0", "from_version": "0.4.32", "state": "rolled_back",
                       "reason": "boot_failed", "finished_at": "2025-03-01T10:00:00Z", "retry": False}
        await c.call("PUT", "/_sim/update", {"last_result": rolled_back})
        status, record = await c.call("POST", "/system/update/retry", {"version": "0.5.0"})
        assert status == 200 and record["last_result"]["retry"] is True
        assert record["download"]["state"] == "downloading"
        assert (await c.call("POST", "/system/update/retry", {"version": "0.5.0"}))[0] == 409
    service.run(scenario)


def test_automatic_checks_turn_off_and_the_record_survives_a_restart(service):
    async def scenario(c):
        _, record = await c.call("PUT", "/system/update/settings", {"check": False})
        assert record["check"] is False
    service.run(scenario)
    service.stop()
    service.start()

    async def after(c):
        _, record = await c.call("GET", "/system/update")
        assert record["check"] is False
    service.run(after)


@pytest.mark.parametrize("knobs, check, update", [
    ({"latest": "1.1.0"},
     {"installed": "1.0.0", "latest": "1.1.0", "updateAvailable": True, "error": None},
     {"ok": True, "updated": True, "from": "1.0.0", "to": "1.1.0"}),
    ({},
     {"installed": "1.0.0", "latest": "1.0.0", "updateAvailable": False, "error": None},
     {"ok": True, "updated": False, "from": "1.0.0", "to": "1.0.0", "output": "Already on the latest version."}),
    ({"latest": "1.1.0", "update_error": "npm could not write to its folder."},
     {"installed": "1.0.0", "latest": "1.1.0", "updateAvailable": True, "error": None},
     {"ok": False, "updated": False, "error": "npm could not write to its folder."}),
    ({"installed": None},
     {"installed": None, "latest": "1.0.0", "updateAvailable": False, "error": None},
     {"ok": False, "updated": False, "from": None}),
    ({"check_error": "The registry could not be reached."},
     {"installed": "1.0.0", "latest": None, "updateAvailable": False, "error": "The registry could not be reached."},
     {"ok": True, "updated": False}),
])
def test_the_claude_code_updater_checks_and_updates(service, knobs, check, update):
    async def scenario(c):
        await c.call("PUT", "/_sim/claude-code", knobs)
        assert await c.call("GET", "/claude/update-check") == (200, check)
        status, answer = await c.call("POST", "/claude/update")
        assert status == 200 and {k: answer[k] for k in update} == update
        if answer["updated"]:
            _, after = await c.call("GET", "/claude/update-check")
            assert (after["installed"], after["updateAvailable"]) == (answer["to"], False)
    service.run(scenario)
