"""The provider accounts every agent runs on: Claude Code on this computer (installed or not,
signed in or not, and its streamed sign-in), the Anthropic API key, OpenRouter with its model
catalogue and the switch of every Claude agent to it and back, the hosted workspace's Claude Code
account, and what the diagnostics and the auth state say about all of them.

Key values are looked at once, when they are saved, and never kept: the installation settings
hold only that a key is set and what checking it with its provider gave."""

from __future__ import annotations

import asyncio
import json
import re
import secrets
from typing import Optional
from urllib.parse import urlencode

from aiohttp import web

from .http import Fail, field, id_param, json_response, read_object
from .openrouter_catalog import CATALOGUE, CATALOGUE_IDS

CLAUDE_CODE_VERSION = "2.1.300"
INSTALL_COMMAND = "npm install -g @anthropic-ai/claude-code"
INSTALL_DOCS = "https://docs.anthropic.com/en/docs/claude-code/setup"
SIGNED_IN_AS = {"loggedIn": True, "emailAddress": "you@example.org", "authType": "claude.ai subscription"}

# A sign-in waits this long for the user to finish in the browser, unless a one-time code comes
# first; installing takes a moment too. Both are the user's computer and browser, not the model,
# so `--speed` does not shorten them.
SIGN_IN_SECONDS = 2.5
INSTALL_SECONDS = 1.5
MAX_CODE_CHARS = 8192

# The forms the providers give their keys. A key of the right form that Anthropic would still
# refuse (another kind of key, or too short) is saved, and checking it says so.
ANTHROPIC_KEY = re.compile(r"^sk-ant-[A-Za-z0-9_-]{20,}$")
ANTHROPIC_WORKING_KEY = re.compile(r"^sk-ant-api03-[A-Za-z0-9_-]{32,}$")
OPENROUTER_KEY = re.compile(r"^sk-or-v1-[0-9a-f]{64}$")
ROUTING_SUFFIX = re.compile(r":(floor|nitro|exacto)$")

PROVIDER_MODES = ("subscription", "api_key", "openrouter")
PROVIDER_DEFAULTS = {
    "claude_code": {"installed": True, "version": CLAUDE_CODE_VERSION},
    "claude_account": dict(SIGNED_IN_AS),
    "previous_auth_mode": None,
}
OUTCOMES = ("ok", "fail", "fail-once")


def check_anthropic_key(value: str) -> dict:
    if not ANTHROPIC_KEY.match(value):
        raise Fail(422, "That is not an Anthropic API key: Anthropic keys start with sk-ant- and hold only letters, "
                        "digits, '-' and '_'. Copy the whole key from console.anthropic.com and paste it again.")
    return {"verdict": "ok" if ANTHROPIC_WORKING_KEY.match(value) else "invalid"}


def check_openrouter_key(value: str) -> dict:
    if not OPENROUTER_KEY.match(value):
        raise Fail(422, "OpenRouter did not accept this key: no account has it. Check that you copied the whole "
                        "key from openrouter.ai/settings/keys, then try again.")
    return {"verdict": "ok"}


def known_model(model_id: str) -> bool:
    return model_id in CATALOGUE_IDS or ROUTING_SUFFIX.sub("", model_id) in CATALOGUE_IDS


class SignInDropped(Exception):
    """The user cancelled: the sign-in's request is gone."""


class Outcomes:
    """Whether the next sign-in or install works: always, never, or not the first time only."""

    def __init__(self, mode: str) -> None:
        self.mode = mode
        self.tried = 0

    def next_fails(self) -> bool:
        self.tried += 1
        return self.mode == "fail" or (self.mode == "fail-once" and self.tried == 1)


def setup(app: web.Application) -> None:
    config, agents = app["config"], app["agents"]
    settings, save_settings = app["settings"], app["save_settings"]
    for key, value in PROVIDER_DEFAULTS.items():
        settings.setdefault(key, json.loads(json.dumps(value)))
    if config.fresh_user and app["fresh_data"]:
        # A new user's computer: Claude Code is not there yet and nobody is signed in.
        settings["claude_code"] = {"installed": False, "version": None}
        settings["claude_account"] = {"loggedIn": False, "emailAddress": None, "authType": None}
    app["secret_checks"].update({"ANTHROPIC_API_KEY": check_anthropic_key, "OPENROUTER_API_KEY": check_openrouter_key})
    sign_in_outcomes = Outcomes(config.claude_sign_in)
    install_outcomes = Outcomes(config.claude_install)
    sign_ins: dict[str, asyncio.Event] = {}
    r = app.router

    def ok(value) -> web.Response:
        return json_response(value)

    def provider_reload() -> dict:
        return {"reload": {"failed": []}}

    def secret(key: str) -> Optional[dict]:
        return settings["secrets"].get(key)

    # ---- what the service says about the accounts ------------------------------------------
    def claude_auth() -> dict:
        if not settings["claude_code"]["installed"]:
            return {"loggedIn": False, "emailAddress": None, "authType": None}
        return dict(settings["claude_account"])

    def auth_state() -> tuple[str, Optional[str]]:
        mode = settings["auth_mode"]
        if mode == "api_key":
            key = secret("ANTHROPIC_API_KEY")
            if key is None:
                return "api_key_missing", "No Anthropic API key is saved."
            if key.get("verdict") == "invalid":
                return "api_key_invalid", "Anthropic rejected the saved API key."
            return "ok", None
        if mode == "openrouter":
            if secret("OPENROUTER_API_KEY") is None:
                return "api_key_missing", "No OpenRouter key is saved."
            return "ok", None
        if not settings["claude_code"]["installed"]:
            return "signed_out", "Claude Code is not installed on this computer."
        if not settings["claude_account"].get("loggedIn"):
            return "signed_out", "Not signed in to Claude."
        return "ok", None

    def auth_summary() -> dict:
        engines = {name: {"available": True, "connected": settings[name]["connected"],
                          "auth_state": "ok" if settings[name]["connected"] else "signed_out", "reason": None}
                   for name in ("codex", "gemini")}
        return {"deployment": "desktop", "auth_mode": settings["auth_mode"], "auth_state": auth_state()[0],
                "engines": engines, "claude_cloud_login": None}

    async def diagnostics(request):
        code = settings["claude_code"]
        return ok({**auth_summary(), "claude_auth": claude_auth(),
                   "tools": [{"name": "claude", "available": code["installed"], "version": code["version"]},
                             {"name": "node", "available": True, "version": "22.11.0"}]})

    async def system_auth(request):
        state, message = auth_state()
        return ok({**auth_summary(), "auth_state": state, "message": message})

    async def verify_auth(request):
        # The saved Anthropic key is what gets checked; without one there is nothing to ask about.
        key = secret("ANTHROPIC_API_KEY")
        if key is not None:
            return ok({"auth_state": "ok" if key.get("verdict") == "ok" else "api_key_invalid", "checked": True})
        return ok({"auth_state": auth_state()[0], "checked": False})

    r.add_get("/diagnostics", diagnostics)
    r.add_get("/system/auth", system_auth)
    r.add_post("/system/auth/verify", verify_auth)

    # ---- Claude Code on this computer ------------------------------------------------------
    async def install_info(request):
        return ok({"command": INSTALL_COMMAND, "docsUrl": INSTALL_DOCS})

    async def install(request):
        code = settings["claude_code"]
        if code["installed"]:
            return ok({"ok": True, "installed": True, "error": None,
                       "output": f"Claude Code {code['version']} is already installed."})
        await asyncio.sleep(INSTALL_SECONDS)
        if install_outcomes.next_fails():
            return ok({"ok": False, "installed": False,
                       "error": "npm could not write to /usr/local/lib/node_modules (permission denied).",
                       "output": f"$ {INSTALL_COMMAND}\nnpm ERR! code EACCES\nnpm ERR! path /usr/local/lib/node_modules\n"
                                 "npm ERR! Error: EACCES: permission denied, mkdir '/usr/local/lib/node_modules'"})
        settings["claude_code"] = {"installed": True, "version": CLAUDE_CODE_VERSION}
        save_settings()
        return ok({"ok": True, "installed": True, "error": None,
                   "output": f"Installed Claude Code {CLAUDE_CODE_VERSION} (claude)."})

    async def logout(request):
        settings["claude_account"] = {"loggedIn": False, "emailAddress": None, "authType": None}
        save_settings()
        return ok({"ok": True, "error": None})

    def sign_in_address(attempt: str) -> str:
        query = urlencode({"code": "true", "client_id": "9d1c250a-e61b-44d9-88ed-5944d1962f5e",
                           "response_type": "code", "redirect_uri": "https://console.anthropic.com/oauth/code/callback",
                           "scope": "org:create_api_key user:profile user:inference", "state": attempt})
        return f"https://claude.ai/oauth/authorize?{query}"

    async def wait_for_user(request, done: asyncio.Event) -> None:
        """Until the user finishes (the time passes or a code arrives). A user who cancels drops the
        request; the service notices and gives up on the sign-in."""
        loop = asyncio.get_running_loop()
        deadline = loop.time() + SIGN_IN_SECONDS
        while not done.is_set() and loop.time() < deadline:
            if request.transport is None or request.transport.is_closing():
                raise SignInDropped()
            try:
                await asyncio.wait_for(done.wait(), 0.1)
            except asyncio.TimeoutError:
                pass

    async def run_sign_in(request, attempt: str, done: asyncio.Event, send) -> dict:
        """One sign-in: the address is announced, the user finishes in the browser (or pastes a
        code), and the account is signed in unless this sign-in is one that fails."""
        await send({"type": "progress", "message": "Starting Claude Code sign-in…"})
        await send({"type": "url", "url": sign_in_address(attempt), "attempt_id": attempt})
        await send({"type": "progress", "message": "Waiting for you to approve access in your browser…"})
        await wait_for_user(request, done)
        if sign_in_outcomes.next_fails():
            return {"type": "result", "ok": False,
                    "error": "Anthropic did not confirm the sign-in: the browser page was closed before access was "
                             "approved. Try again."}
        settings["claude_account"] = dict(SIGNED_IN_AS)
        save_settings()
        await send({"type": "progress", "message": "Signed in. Checking your Claude plan…"})
        return {"type": "result", "ok": True, "auth": claude_auth()}

    async def login(request):
        if not settings["claude_code"]["installed"]:
            raise Fail(409, "Claude Code is not installed on this computer. Install it first, then sign in.")
        if sign_ins:
            raise Fail(409, "A Claude sign-in is already running. Finish it in your browser or cancel it first.")
        attempt = secrets.token_hex(16)
        done = sign_ins[attempt] = asyncio.Event()
        try:
            if "application/x-ndjson" not in request.headers.get("Accept", ""):
                async def ignore(event):
                    pass
                result = await run_sign_in(request, attempt, done, ignore)
                return ok({k: v for k, v in result.items() if k != "type"})
            response = web.StreamResponse(headers={"Content-Type": "application/x-ndjson", "Cache-Control": "no-store",
                                                   **request.get("cors_headers", {})})
            await response.prepare(request)

            async def send(event):
                await response.write((json.dumps(event, ensure_ascii=False) + "\n").encode("utf-8"))

            try:
                await send(await run_sign_in(request, attempt, done, send))
                await response.write_eof()
            except (SignInDropped, ConnectionResetError):
                pass
            return response
        except SignInDropped:
            return web.Response(status=499, text="The sign-in was cancelled.")
        finally:
            # A sign-in the user cancelled (the request dropped) leaves nothing behind.
            sign_ins.pop(attempt, None)

    async def submit_code(request):
        attempt = id_param(request, "attempt")
        if not re.fullmatch(r"[0-9a-f]{32}", attempt) or attempt not in sign_ins:
            raise Fail(404, "No Claude sign-in with that attempt is waiting for a code.")
        code = field(await read_object(request), "code", str, required=True).strip()
        if not code or len(code) > MAX_CODE_CHARS:
            raise Fail(422, "The one-time code is empty or too long.")
        sign_ins[attempt].set()
        return ok({"ok": True})

    r.add_get("/claude/install-info", install_info)
    r.add_post("/claude/install", install)
    r.add_post("/claude/logout", logout)
    r.add_post("/claude/login", login)
    r.add_post("/claude/login/{attempt}/code", submit_code)

    # ---- OpenRouter ------------------------------------------------------------------------
    def record_provider(mode: str) -> None:
        """Every Claude agent's document says which provider it now runs on."""
        for agent in agents.doc["agents"].values():
            if agent["config"].get("engine", "claude") == "claude":
                claude = agent["config"].get("claude")
                if not isinstance(claude, dict):
                    claude = agent["config"]["claude"] = {}
                claude["provider"] = mode
        agents.save()

    def on_create(agent: dict) -> None:
        if agent["config"].get("engine", "claude") == "claude" and settings["auth_mode"] == "openrouter":
            agent["config"].setdefault("claude", {})["provider"] = "openrouter"

    agents.on_create.append(on_create)

    async def openrouter(request):
        return ok({"key_set": secret("OPENROUTER_API_KEY") is not None, **settings["openrouter"]})

    async def openrouter_models(request):
        refresh = request.query.get("refresh", "false")
        if refresh not in ("true", "false"):
            raise Fail(400, "refresh must be true or false.")
        return ok({"models": CATALOGUE, "stale": False})

    async def openrouter_key(request):
        value = field(await read_object(request), "value", str, required=True).strip()
        settings["secrets"]["OPENROUTER_API_KEY"] = {"provider": "openrouter", "kind": "api_key",
                                                     **check_openrouter_key(value)}
        settings["openrouter"]["auth_error"] = None
        save_settings()
        return ok(provider_reload())

    async def openrouter_select(request):
        body = await read_object(request)
        if secret("OPENROUTER_API_KEY") is None:
            raise Fail(409, "Save an OpenRouter key before switching to OpenRouter.")
        chosen = {"model": field(body, "model", str, required=True)}
        for role in ("summary_model", "fast_model", "subagent_model"):
            chosen[role] = field(body, role, str, nullable=True) or None
        for role, model in chosen.items():
            if model is not None and not known_model(model):
                raise Fail(422, f"OpenRouter has no model '{model}'. Refresh the models and choose again.")
        settings["openrouter"].update(chosen)
        if settings["auth_mode"] != "openrouter":
            settings["previous_auth_mode"] = settings["auth_mode"]
        settings["auth_mode"] = "openrouter"
        record_provider("openrouter")
        save_settings()
        return ok({"auth_mode": "openrouter", **provider_reload()})

    async def openrouter_restore(request):
        previous = settings.get("previous_auth_mode")
        mode = previous if previous in ("subscription", "api_key") else "subscription"
        settings["auth_mode"] = mode
        settings["previous_auth_mode"] = None
        record_provider(mode)
        save_settings()
        return ok({"auth_mode": mode, **provider_reload()})

    async def openrouter_reload(request):
        return ok(provider_reload())

    r.add_get("/openrouter", openrouter)
    r.add_get("/openrouter/models", openrouter_models)
    r.add_post("/openrouter/key", openrouter_key)
    r.add_post("/openrouter/select", openrouter_select)
    r.add_post("/openrouter/restore", openrouter_restore)
    r.add_post("/openrouter/reload", openrouter_reload)

    # ---- the hosted workspace's Claude Code account ----------------------------------------
    cloud = settings["claude_cloud"]

    def cloud_attempt(state):
        attempt = {"attempt_id": secrets.token_hex(16), "state": state, "url": "https://claude.ai/oauth/authorize",
                   "error": None}
        cloud["attempt"] = attempt
        save_settings()
        return attempt

    def current_attempt(request):
        attempt_id = id_param(request, "attempt")
        attempt = cloud["attempt"]
        if not attempt or attempt["attempt_id"] != attempt_id:
            raise Fail(404, "No such sign-in attempt.")
        return attempt

    async def cloud_account(request):
        return ok({"auth_mode": settings["auth_mode"], "api_key_set": secret("ANTHROPIC_API_KEY") is not None, **cloud})

    async def cloud_login(request):
        return ok(cloud_attempt("waiting"))

    async def cloud_code(request):
        attempt = current_attempt(request)
        field(await read_object(request), "code", str, required=True)
        attempt["state"] = "ready"
        save_settings()
        return ok(attempt)

    async def cloud_cancel(request):
        attempt = current_attempt(request)
        attempt["state"] = "cancelled"
        cloud["attempt"] = None
        save_settings()
        return ok(attempt)

    async def cloud_select(request):
        mode = field(await read_object(request), "mode", str, required=True)
        if mode not in ("subscription", "api_key"):
            raise Fail(422, "mode must be subscription or api_key.")
        if mode == "api_key" and secret("ANTHROPIC_API_KEY") is None:
            raise Fail(409, "Add an Anthropic API key first.")
        settings["auth_mode"] = mode
        cloud.update({"connected": True, "attempt": None})
        save_settings()
        return ok(provider_reload())

    async def cloud_logout(request):
        cloud.update({"connected": False, "attempt": None})
        save_settings()
        return ok(provider_reload())

    async def cloud_reload(request):
        return ok(provider_reload())

    r.add_get("/claude/cloud", cloud_account)
    r.add_post("/claude/cloud/login", cloud_login)
    r.add_post("/claude/cloud/login/{attempt}/code", cloud_code)
    r.add_delete("/claude/cloud/login/{attempt}", cloud_cancel)
    r.add_post("/claude/cloud/select", cloud_select)
    r.add_post("/claude/cloud/logout", cloud_logout)
    r.add_post("/claude/cloud/reload", cloud_reload)
