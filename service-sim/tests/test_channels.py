import base64
import xml.etree.ElementTree as ET

import pytest

from conftest import Service
from tolved.channels import LINKED_PHONE, QR_LIMIT, Channels, SidecarOptions, qr_svg
from tolved.http import Fail

TOKEN = "123456789:AAHfiqksKZ8WmR2zSjiQ7_v4TMAKdiHm9T0"


class FakeAgents:
    def __init__(self):
        self.status = {"ada": "stopped"}

    def get(self, slug):
        if slug not in self.status:
            raise Fail(404, "no agent")
        return {"status": self.status[slug]}


class Clock:
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


def channels(**options):
    agents, docs, clock = FakeAgents(), {}, Clock()
    made = Channels(agents, lambda slug: (slug, docs.setdefault(slug, {})), lambda slug: None,
                    SidecarOptions(qr_seconds=2, **options), clock=clock)

    def start():
        agents.status["ada"] = "running"
        made.started("ada", "running")
    return made, clock, start


def turn_on_sidecar(made):
    made.update("ada", {"enabled": True, "transport": "sidecar"})


def test_the_sidecar_shows_a_new_pairing_code_each_period_then_is_connected_as_the_phone():
    made, clock, start = channels(scan_after=3)
    turn_on_sidecar(made)
    assert made.sidecar("ada")["state"] == "stopped", "it starts with the agent"
    start()
    codes = []
    for _ in range(3):
        record = made.sidecar("ada")
        assert (record["state"], record["connection"]) == ("running", "waiting_qr")
        codes.append(record["qr_data_url"])
        assert made.sidecar("ada")["qr_data_url"] == codes[-1], "the code holds for its period"
        clock.now += 2
    assert len(set(codes)) == 3
    record = made.sidecar("ada")
    assert (record["connection"], record["linked_phone"], record["qr_data_url"]) == ("open", LINKED_PHONE, None)

    # The link survives a restart; re-linking forgets it and shows codes again.
    start()
    assert made.sidecar("ada")["connection"] == "open"
    assert made.relink("ada")["connection"] == "waiting_qr"


def test_an_unscanned_pairing_times_out_and_a_failing_start_says_why_until_started_again():
    made, clock, start = channels(scan_after=0, fails=1)
    turn_on_sidecar(made)
    start()
    failed = made.sidecar("ada")
    assert failed["state"] == "failed" and "exit code 1" in failed["last_error"]
    assert made.relink("ada")["connection"] == "waiting_qr", "the next start does not fail"
    clock.now += 2 * QR_LIMIT
    timed_out = made.sidecar("ada")
    assert timed_out["state"] == "logged_out" and "expired" in timed_out["last_error"]
    assert made.relink("ada")["state"] == "running"


def test_restart_required_follows_what_the_running_agent_read_at_its_start():
    made, _, start = channels()
    assert made.update("ada", {"enabled": True})["restart_required"] is False, "a stopped agent reads it when it starts"
    start()
    answer = made.update("ada", {"paired_senders": ["+521811234567"]})
    assert (answer["restart_required"], answer["changes"]) == (False, ["whatsapp.paired_senders updated"])
    answer = made.update("ada", {"transport": "cloud"})
    assert answer["restart_required"] is True and answer["changes"] == ["whatsapp.transport updated (requires restart)"]
    assert made.record("ada")["restart_required"] is True
    start()
    assert made.record("ada")["restart_required"] is False


@pytest.mark.parametrize("body, detail", [
    ({"paired_senders": ["5218112345678"]}, "paired_senders must list"),
    ({"groups": ["120363012345678901@g.us"]}, "groups must list"),
    ({"listen_only_groups": ["group:1"]}, "group:1 is listen-only but not among the allowed groups."),
    ({"transport": "carrier-pigeon"}, "transport must be one of cloud, sidecar."),
    ({"sidecar_url": "localhost 8790"}, "sidecar_url must be"),
])
def test_a_whatsapp_record_it_cannot_use_is_refused_and_nothing_changes(body, detail):
    made, _, _ = channels()
    before = made.record("ada")
    with pytest.raises(Fail) as refused:
        made.update("ada", body)
    assert refused.value.status == 422 and detail in refused.value.detail
    assert made.record("ada") == before


def test_the_pairing_picture_is_a_valid_svg_that_changes_with_its_seed():
    first, second = qr_svg("a"), qr_svg("b")
    assert first != second and first == qr_svg("a")
    svg = ET.fromstring(base64.b64decode(first.split(",", 1)[1]))
    assert svg.tag == "{http://www.w3.org/2000/svg}svg"


def test_secrets_are_checked_kept_by_name_and_reported_with_what_they_change(tmp_path):
    svc = Service(tmp_path / "data").start()

    async def scenario(c):
        await c.make_agent("ada")
        put = lambda value: c.call("PUT", "/agents/ada/secrets/QUILLMOOR_TELEGRAM_BOT_TOKEN", {"value": value})
        for bad in ("12345:short", f"{TOKEN[:20]} {TOKEN[20:]}", "   "):
            status, answer = await put(bad)
            assert status == 422 and answer["detail"], bad
        status, answer = await put(TOKEN)
        assert status == 200 and answer["reloaded"]["changes"] == ["telegram.token updated (requires restart)"]
        status, listed = await c.call("GET", "/agents/ada/secrets")
        assert {"key": "QUILLMOOR_TELEGRAM_BOT_TOKEN", "scope": "agent", "set": True} == {
            k: v for k, v in listed["secrets"][0].items() if k in ("key", "scope", "set")}
        assert (await c.call("PUT", "/secrets/GEMINI_API_KEY", {"value": "AIza-shared"}))[0] == 200
        rows = {row["key"]: row for row in (await c.call("GET", "/agents/ada/secrets"))[1]["secrets"]}
        assert (rows["GEMINI_API_KEY"]["scope"], rows["GEMINI_API_KEY"]["fallback"]) == ("global", True)
        assert rows["QUILLMOOR_TELEGRAM_BOT_TOKEN"]["fallback"] is False

    try:
        svc.run(scenario)
        stored = "".join(p.read_text(errors="replace") for p in (tmp_path / "data").rglob("*") if p.is_file())
        assert TOKEN not in stored and "AIza-shared" not in stored
    finally:
        svc.stop()


def test_the_sidecar_flags_and_its_routes(tmp_path):
    svc = Service(tmp_path / "data", extra_args=["--sidecar-no-runtime"]).start()

    async def scenario(c):
        await c.make_agent("ada")
        status, record = await c.call("PUT", "/agents/ada/whatsapp", {"enabled": True, "transport": "sidecar"})
        assert status == 200 and record["sidecar_managed"] is False and record["restart_required"] is True
        assert (await c.call("POST", "/agents/ada/stop"))[0] == 200
        assert (await c.call("POST", "/agents/ada/start"))[0] == 200
        status, sidecar = await c.call("GET", "/agents/ada/whatsapp/sidecar")
        assert sidecar["state"] == "no_runtime" and sidecar["last_error"]
        assert (await c.call("POST", "/agents/ada/whatsapp/sidecar/relink"))[0] == 409
        status, senders = await c.call("GET", "/agents/ada/whatsapp/recent-unpaired")
        assert [s["sender"] for s in senders["senders"]] == ["+5215512345678", "lid:74324610425026"]

    try:
        svc.run(scenario)
    finally:
        svc.stop()
