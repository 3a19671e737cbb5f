"""Connected apps: an agent's Google and Microsoft Teams connections.

A sign-in happens in the user's browser. Here the outside account pages are stood in for by small
pages of this service: the sign-in address answered by `connect` leads to a page that signs in at
once and sends the browser on to a loopback "landed" address, as the real providers do. Opening the
landed address finishes the sign-in; so does handing it to `finish` (a browser on another computer
cannot reach this loopback address, so the user pastes it instead).

The browser pages carry no service token: the sign-in's random `state`, known only to the page that
asked for it, is what they check. Each connection belongs to one agent."""

from __future__ import annotations

import html
import re
import secrets
from typing import Callable, Optional
from urllib.parse import parse_qs, urlencode, urlsplit

from aiohttp import web

from .http import Fail, field, json_response, read_object, slug_param

GOOGLE_SERVICES = ("gmail", "calendar", "drive", "docs", "sheets", "slides")
GOOGLE_ACCOUNT = "you@example.org"
TEAMS_ACCOUNT = "alex@contoso.example"
TEAMS_PATH = "/quillmoor-teams"
MICROSOFT_SIGN_IN = "https://login.microsoftonline.com"

GOOGLE_DEFAULT = {"connected": False, "account": None, "pending": False, "needs_reconnect": False, "reason": None,
                  "attempt": None}
TEAMS_DEFAULT = {"connected": False, "account": None, "pending": False, "needs_reconnect": False, "tenant_id": None,
                 "client_id": None, "attempt": None}

GUID = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")
# A tenant is named by its id or by one of its verified domains (contoso.onmicrosoft.com).
TENANT_DOMAIN = re.compile(r"^(?=.{4,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,63}$")
EMAIL = re.compile(r"^[^@\s<>\"]{1,64}@[A-Za-z0-9.-]{1,190}\.[A-Za-z]{2,63}$")

# The pages the user's browser opens during a sign-in; the service token is not asked of them.
BROWSER_PATHS = ("/oauth/", TEAMS_PATH)


def valid_tenant(value: str) -> bool:
    return bool(GUID.match(value) or TENANT_DOMAIN.match(value))


def page(title: str, text: str, status: int = 200) -> web.Response:
    body = (f"<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>{html.escape(title)}</title>"
            f"</head><body style=\"font-family: sans-serif; max-width: 32rem; margin: 4rem auto\">"
            f"<h1>{html.escape(title)}</h1><p>{html.escape(text)}</p></body></html>")
    return web.Response(status=status, text=body, content_type="text/html")


def query_of(address: str) -> dict:
    return {key: values[0] for key, values in parse_qs(urlsplit(address).query).items()}


def setup(app: web.Application, of_slug: Callable[[str], tuple], save_agent: Callable[[str], None]) -> None:
    agents = app["agents"]
    r = app.router

    def agent_doc(request) -> tuple[str, dict]:
        slug, doc = of_slug(slug_param(request))
        for key, default in (("google", GOOGLE_DEFAULT), ("teams", TEAMS_DEFAULT)):
            for member, value in default.items():
                doc[key].setdefault(member, value)
        return slug, doc

    def running(slug: str) -> None:
        # Google's tools live inside the running agent: without it there is nothing to connect.
        if agents.get(slug)["status"] != "running":
            raise Fail(409, "This agent isn't running. Start it to manage its Google connection.")

    def base_of(request) -> str:
        # The address the caller reached this service on, so the browser comes back to the same place.
        return f"http://{request.host}"

    def google_status(slug: str, doc: dict) -> dict:
        stored = agents.get(slug)["config"].get("google")
        stored = stored if isinstance(stored, dict) else {}
        services = stored.get("services")
        connection = doc["google"]
        return {
            "enabled": stored.get("enabled") is True,
            "services": list(services) if isinstance(services, list) else list(GOOGLE_SERVICES),
            "app_configured": app["config"].google_app,
            "connected": connection["connected"],
            "pending": connection["pending"],
            "needs_reconnect": connection["needs_reconnect"],
            "reason": connection["reason"],
            "account": connection["account"],
        }

    def teams_status(doc: dict) -> dict:
        return {key: doc["teams"][key] for key in
                ("connected", "pending", "needs_reconnect", "account", "tenant_id", "client_id")}

    def attempt_of(kind: str, state: Optional[str]) -> Optional[tuple[str, dict]]:
        """The agent whose sign-in of this kind was given `state`."""
        if not state:
            return None
        for agent in list(agents.doc["agents"]):
            _, doc = of_slug(agent)
            attempt = doc[kind].get("attempt")
            if attempt and secrets.compare_digest(attempt["state"], state):
                return agent, doc
        return None

    def complete(slug: str, doc: dict, kind: str, account: str) -> None:
        doc[kind].update({"connected": True, "pending": False, "needs_reconnect": False, "account": account,
                          "attempt": None})
        if kind == "google":
            doc[kind]["reason"] = None
        save_agent(slug)

    def consent(request, found: tuple[str, dict], kind: str, account: str, landing: str) -> str:
        """The provider's page agreed: a code for the sign-in, and the address the browser lands on."""
        slug, doc = found
        attempt = doc[kind]["attempt"]
        hint = request.query.get("login_hint", "")
        attempt.update({"code": secrets.token_urlsafe(12), "account": hint if EMAIL.match(hint) else account})
        save_agent(slug)
        return f"{landing}?" + urlencode({"state": attempt["state"], "code": attempt["code"]})

    def landed_page(kind: str, provider: str):
        """The loopback page a sign-in lands on: it finishes the sign-in it names, once."""
        async def handler(request):
            found = attempt_of(kind, request.query.get("state"))
            attempt = found[1][kind]["attempt"] if found else None
            if not attempt or not attempt.get("code") or not secrets.compare_digest(attempt["code"], request.query.get("code", "")):
                return page("Sign-in not finished", "This sign-in has already finished or was started over.", 400)
            complete(found[0], found[1], kind, attempt["account"])
            return page(f"Signed in to {provider}", "You can close this tab and go back to Quillmoor.")
        return handler

    # ---- Google ------------------------------------------------------------------------------
    async def get_google(request):
        slug, doc = agent_doc(request)
        running(slug)
        return json_response(google_status(slug, doc))

    async def connect_google(request):
        slug, doc = agent_doc(request)
        running(slug)
        if not app["config"].google_app:
            raise Fail(400, "Google isn't set up on this installation.")
        state = secrets.token_urlsafe(16)
        doc["google"].update({"pending": True, "attempt": {"state": state, "code": None}})
        save_agent(slug)
        return json_response({"auth_url": f"{base_of(request)}/oauth/google/authorize?"
                              + urlencode({"state": state, "scope": " ".join(GOOGLE_SERVICES)})})

    async def finish_google(request):
        slug, doc = agent_doc(request)
        running(slug)
        address = field(await read_object(request), "redirect_url", str, required=True).strip()
        parts = urlsplit(address)
        if parts.scheme not in ("http", "https") or parts.hostname not in ("127.0.0.1", "localhost", "::1"):
            raise Fail(422, "Paste the whole address of the page your browser landed on; it starts with http://127.0.0.1 or http://localhost.")
        query = query_of(address)
        if query.get("error"):
            raise Fail(422, f"Google did not grant access ({query['error']}). Connect again to retry.")
        attempt = doc["google"].get("attempt")
        if not attempt or not secrets.compare_digest(attempt["state"], query.get("state", "")):
            raise Fail(422, "That address belongs to another sign-in. Use the page from the latest sign-in, or start over.")
        if not attempt.get("code") or not secrets.compare_digest(attempt["code"], query.get("code", "")):
            raise Fail(422, "That address has no sign-in code; copy the address the browser ended on.")
        complete(slug, doc, "google", attempt["account"])
        return json_response(google_status(slug, doc))

    async def disconnect_google(request):
        slug, doc = agent_doc(request)
        running(slug)
        connection = doc["google"]
        was = connection["connected"] or connection["needs_reconnect"]
        account = connection["account"]
        doc["google"] = dict(GOOGLE_DEFAULT)
        save_agent(slug)
        others = []
        if was and account:
            for other in agents.doc["agents"]:
                if other == slug:
                    continue
                other_google = of_slug(other)[1]["google"]
                if other_google.get("connected") and other_google.get("account") == account:
                    others.append(agents.get(other)["config"].get("name") or other)
        return json_response({"disconnected": was, "still_connected_on": others})

    async def google_authorize(request):
        # The stand-in for Google's consent page: it agrees at once, as a user who clicks Allow.
        found = attempt_of("google", request.query.get("state"))
        if not found:
            return page("Sign-in link expired", "This sign-in was started over or has ended. Go back to Quillmoor and connect again.", 400)
        raise web.HTTPFound(consent(request, found, "google", GOOGLE_ACCOUNT, f"{base_of(request)}/oauth/google/landed"))

    # ---- Microsoft Teams ---------------------------------------------------------------------
    async def get_teams(request):
        return json_response(teams_status(agent_doc(request)[1]))

    async def connect_teams(request):
        slug, doc = agent_doc(request)
        body = await read_object(request)
        tenant = field(body, "tenant_id", str, required=True).strip()
        client = field(body, "client_id", str, required=True).strip()
        if not valid_tenant(tenant):
            raise Fail(422, "The directory (tenant) ID must be an ID such as 72f988bf-86f1-41af-91ab-2d7cd011db47 or a domain such as contoso.onmicrosoft.com.")
        if not GUID.match(client):
            raise Fail(422, "The application (client) ID must be an ID such as 04b07795-8ddb-461a-bbee-02f9e1bf7b46.")
        state = secrets.token_urlsafe(16)
        doc["teams"].update({"pending": True, "tenant_id": tenant, "client_id": client,
                             "attempt": {"state": state, "code": None}})
        save_agent(slug)
        port = request.url.port or 80
        redirect = f"http://localhost:{port}{TEAMS_PATH}"
        return json_response({"auth_url": f"{MICROSOFT_SIGN_IN}/{tenant}/oauth2/v2.0/authorize?" + urlencode({
            "client_id": client, "response_type": "code", "redirect_uri": redirect, "scope": "Chat.Read User.Read offline_access",
            "state": state})})

    async def disconnect_teams(request):
        slug, doc = agent_doc(request)
        doc["teams"] = dict(TEAMS_DEFAULT)
        save_agent(slug)
        return json_response(teams_status(doc))

    async def microsoft_authorize(request):
        # The stand-in for Microsoft's sign-in page, reached at /oauth/microsoft/{tenant}/oauth2/v2.0/authorize.
        found = attempt_of("teams", request.query.get("state"))
        redirect = request.query.get("redirect_uri", "")
        target = urlsplit(redirect)
        if not found or target.hostname != "localhost" or target.path != TEAMS_PATH:
            return page("Sign-in link expired", "This sign-in was started over or has ended. Go back to Quillmoor and connect again.", 400)
        raise web.HTTPFound(consent(request, found, "teams", TEAMS_ACCOUNT, redirect))

    r.add_get("/agents/{slug}/google", get_google)
    r.add_post("/agents/{slug}/google/connect", connect_google)
    r.add_post("/agents/{slug}/google/finish", finish_google)
    r.add_delete("/agents/{slug}/google", disconnect_google)
    r.add_get("/oauth/google/authorize", google_authorize)
    r.add_get("/oauth/google/landed", landed_page("google", "Google"))
    r.add_get("/agents/{slug}/teams", get_teams)
    r.add_post("/agents/{slug}/teams/connect", connect_teams)
    r.add_delete("/agents/{slug}/teams", disconnect_teams)
    r.add_get("/oauth/microsoft/{tenant}/oauth2/v2.0/authorize", microsoft_authorize)
    r.add_get(TEAMS_PATH, landed_page("teams", "Microsoft"))
