"""Connected apps: Google and Teams sign-ins through the stand-in's own browser pages."""

from urllib.parse import parse_qs, urlsplit

import aiohttp

from conftest import Service

TENANT = "72f988bf-86f1-41af-91ab-2d7cd011db47"
CLIENT = "04b07795-8ddb-461a-bbee-02f9e1bf7b46"


def run(tmp_path, scenario, *args):
    svc = Service(tmp_path / "data", extra_args=list(args)).start()
    try:
        svc.run(scenario)
    finally:
        svc.stop()


async def browse(address: str, **params):
    """What the user's browser does with an address: no service token, one redirect shown, not followed."""
    async with aiohttp.ClientSession() as browser:
        async with browser.get(address, params=params or None, allow_redirects=False) as page:
            return page.status, page.headers.get("Location"), await page.text()


async def sign_in_google(c, slug, **params):
    """Starts a sign-in and lets the stand-in's consent page agree; answers the landed address."""
    status, answer = await c.call("POST", f"/agents/{slug}/google/connect")
    assert status == 200, answer
    code, landed, _ = await browse(answer["auth_url"], **params)
    assert code == 302
    return landed


def test_google_sign_in_in_the_browser_and_by_pasting_the_landed_address(tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        status = (await c.call("GET", "/agents/ada/google"))[1]
        assert status["connected"] is False and status["enabled"] is False and status["app_configured"] is True
        assert status["services"] == ["gmail", "calendar", "drive", "docs", "sheets", "slides"]

        # Opening the landed address on this computer finishes the sign-in.
        landed = await sign_in_google(c, "ada")
        assert urlsplit(landed).hostname == "127.0.0.1"
        assert (await c.call("GET", "/agents/ada/google"))[1]["pending"] is True
        assert (await browse(landed))[0] == 200
        status = (await c.call("GET", "/agents/ada/google"))[1]
        assert (status["connected"], status["pending"], status["account"]) == (True, False, "you@example.org")
        # Used once only.
        assert (await browse(landed))[0] == 400

        # From another computer: the landed address is pasted into Finish.
        landed = await sign_in_google(c, "ada", login_hint="sam@example.org")
        status, answer = await c.call("POST", "/agents/ada/google/finish", {"redirect_url": landed})
        assert status == 200 and answer["account"] == "sam@example.org" and answer["pending"] is False

    run(tmp_path, scenario)


def test_finish_refuses_addresses_of_no_or_another_sign_in(tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        first = await sign_in_google(c, "ada")
        await c.call("POST", "/agents/ada/google/connect")  # "Start over": the first address is void now
        state = parse_qs(urlsplit(first).query)["state"][0]
        for address in (first, "https://evil.example/?code=1&state=" + state, "http://127.0.0.1/cb?error=access_denied",
                        "http://127.0.0.1/cb"):
            status, answer = await c.call("POST", "/agents/ada/google/finish", {"redirect_url": address})
            assert status == 422, (address, answer)
        assert (await c.call("GET", "/agents/ada/google"))[1]["connected"] is False
        # A sign-in page with a state nobody asked for is turned away.
        assert (await browse(f"{c.service.base}/oauth/google/authorize", state="made-up"))[0] == 400

    run(tmp_path, scenario)


def test_google_needs_a_running_agent_and_the_installation_app(tmp_path):
    async def scenario(c):
        await c.make_agent("ada", start=False)
        for method, path in (("GET", ""), ("POST", "/connect"), ("DELETE", "")):
            assert (await c.call(method, f"/agents/ada/google{path}"))[0] == 409
        assert (await c.call("POST", "/agents/ada/start"))[0] == 200
        assert (await c.call("GET", "/agents/ada/google"))[1]["app_configured"] is False
        status, answer = await c.call("POST", "/agents/ada/google/connect")
        assert status == 400 and "isn't set up" in answer["detail"]

    run(tmp_path, scenario, "--no-google-app")


def test_enabled_and_services_come_from_the_config_and_disconnect_names_the_other_agents(tmp_path):
    async def scenario(c):
        for slug in ("ada", "bruno", "cleo"):
            await c.make_agent(slug)
        config = (await c.call("GET", "/agents/ada/config"))[1]
        config["google"] = {"enabled": True, "services": ["gmail", "tasks"]}
        assert (await c.call("PUT", "/agents/ada/config", config))[0] == 200
        status = (await c.call("GET", "/agents/ada/google"))[1]
        assert (status["enabled"], status["services"]) == (True, ["gmail", "tasks"])
        config["google"]["services"] = "gmail"
        assert (await c.call("PUT", "/agents/ada/config", config))[0] == 422

        for slug, hint in (("ada", None), ("bruno", None), ("cleo", "other@example.org")):
            landed = await sign_in_google(c, slug, **({"login_hint": hint} if hint else {}))
            await browse(landed)
        assert (await c.call("DELETE", "/agents/ada/google"))[1] == {"disconnected": True, "still_connected_on": ["Bruno"]}
        assert (await c.call("GET", "/agents/ada/google"))[1]["connected"] is False
        assert (await c.call("DELETE", "/agents/ada/google"))[1] == {"disconnected": False, "still_connected_on": []}
        assert (await c.call("GET", "/agents/bruno/google"))[1]["connected"] is True

    run(tmp_path, scenario)


def test_teams_checks_the_ids_and_signs_in_through_the_microsoft_page(tmp_path):
    async def scenario(c):
        await c.make_agent("ada", start=False)
        for tenant, client in (("", CLIENT), ("../evil", CLIENT), (TENANT, "not-a-guid"), (TENANT, "")):
            status, _ = await c.call("POST", "/agents/ada/teams/connect", {"tenant_id": tenant, "client_id": client})
            assert status == 422, (tenant, client)
        assert (await c.call("GET", "/agents/ada/teams"))[1]["pending"] is False

        status, answer = await c.call("POST", "/agents/ada/teams/connect",
                                      {"tenant_id": " contoso.onmicrosoft.com ", "client_id": CLIENT})
        assert status == 200
        address = urlsplit(answer["auth_url"])
        assert f"{address.scheme}://{address.hostname}" == "https://login.microsoftonline.com"
        query = parse_qs(address.query)
        assert urlsplit(query["redirect_uri"][0]).path == "/quillmoor-teams"
        record = (await c.call("GET", "/agents/ada/teams"))[1]
        assert record["pending"] is True and record["tenant_id"] == "contoso.onmicrosoft.com"

        # The stand-in's page in place of Microsoft's signs in and sends the browser to the redirect address.
        code, landed, _ = await browse(f"{c.service.base}/oauth/microsoft{address.path}?{address.query}")
        assert code == 302 and landed.startswith(query["redirect_uri"][0])
        local = urlsplit(landed)
        assert (await browse(f"{c.service.base}{local.path}?{local.query}"))[0] == 200
        record = (await c.call("GET", "/agents/ada/teams"))[1]
        assert (record["connected"], record["pending"], record["account"]) == (True, False, "alex@contoso.example")

        record = (await c.call("DELETE", "/agents/ada/teams"))[1]
        assert record["connected"] is False and record["account"] is None

    run(tmp_path, scenario)
