"""The settings, accounts, skills, secrets and system families of the catalogue. Records live in
two documents: `settings` (installation-wide) and one `agent-settings-<slug>` per agent."""

from __future__ import annotations

import asyncio
import copy
import re
import secrets
from datetime import datetime, timedelta, timezone

from aiohttp import web

from . import channels, column, connected_apps
from .agents import now_iso
from .learning import LearningReviews
from .relay import Relay
from .http import SAFE_ID, SLUG, Fail, field, id_param, json_response, read_object, slug_param
from .skills import Skills, check_skill_name
from .usage import Usage

# A shared key's name: letters, digits, "_" and "-"; never a separator, a dot or a control character.
SECRET_KEY = re.compile(r"^[A-Za-z0-9_-]{1,64}$")
SEARCH_PROVIDERS = ("brave", "exa")
CONTACT_NUMBER = re.compile(r"^[0-9]{12}$")

AGENT_DEFAULTS = {
    "browser": {"state": "not_provisioned", "running": False, "error": None},
    "capture": {"running": False, "saved_path": None, "error": None},
    "browser_sessions": [],
    "google": connected_apps.GOOGLE_DEFAULT,
    "teams": connected_apps.TEAMS_DEFAULT,
    "web_search": {"enabled": True, "key_order": ["BRAVE_API_KEY", "TAVILY_API_KEY"]},
    "sections": {},
    "secrets": {},
    "skills": {},
    "remote": {"card": None, "context": "", "contacts": [], "exchanges": []},
    # Every agent starts with one sample of each, so the column has something to show; `--seed-demo`
    # gives Ada a fuller set.
    "turned_away": [
        {"key": "wa:+15550100", "kind": "person", "channel": "whatsapp", "name": "Sam", "subject": None,
         "last_seen": 0, "last_sender": "Sam", "preview": "Hi, is this the right number?", "can_allow": True},
    ],
    "routines": [
        {"name": "morning-brief", "source": "user", "kind": "cron", "at": None, "schedule": "0 8 * * 1-5",
         "timezone": "Europe/Berlin", "enabled": True, "held": False, "problem": None, "status": None,
         "waiting_for": None, "description": "A short brief of the day ahead.", "origin_label": None,
         "last_run_at": None, "recent": [], "runs": [], "deliver_to": None,
         "instruction": "Summarise today’s calendar, open tasks and the weather in three lines."},
    ],
}

SECTIONS = [("identity", "Identity"), ("memory", "Memory"), ("tools", "Tools"), ("style", "Style")]

GLOBAL_DEFAULTS = {
    "secrets": {},
    "operator_bot": {"user_ids": [], "running": False, "error": None},
    "openrouter": {"model": None, "summary_model": None, "fast_model": None, "subagent_model": None, "auth_error": None},
    "auth_mode": "subscription",
    "claude_cloud": {"connected": False, "logout_pending": False, "cleanup_pending": False, "auth_error": None,
                     "attempt": None},
    "gemini": {"available": True, "installed": True, "connected": False, "state": "signed_out", "attempt_id": None,
               "tier": None, "error": None},
    "codex": {"available": True, "connected": False, "state": "signed_out", "attempt_id": None, "auth_url": None,
              "cli": {"state": "missing", "message": None, "path": None, "version": None, "source": None},
              "install_message": None, "cleanup_pending": False, "error": None},
    "learning_mode": "ask",
}

# The models each runtime's account offers: id, name, whether it is the default, thinking levels.
RUNTIME_MODELS = {
    "claude": [("claude-sonnet-4-5", "Claude Sonnet 4.5", True, ["low", "medium", "high", "xhigh", "max"]),
               ("claude-opus-4-1", "Claude Opus 4.1", False, ["low", "medium", "high", "xhigh", "max"])],
    "codex": [("gpt-5-codex", "GPT-5 Codex", True, ["low", "medium", "high"]),
              ("gpt-5", "GPT-5", False, ["low", "medium", "high", "xhigh"]),
              ("gpt-5-mini", "GPT-5 Mini", False, ["low", "medium"])],
    "gemini": [("gemini-3.8-flash", "Gemini 3.8 Flash", True, ["low", "high"]),
               ("gemini-2.5-pro", "Gemini 2.5 Pro", False, ["low", "medium", "high"])],
}

PULL_REQUEST = re.compile(r"^https?://github\.com/([A-Za-z0-9-]{1,39})/([A-Za-z0-9._-]{1,100})/pull/(\d{1,7})$")


def pull_request_status(ref: str) -> dict:
    """A made-up but steady state for a pull request, chosen by its number: merged, passing, failing
    with conflicts, checks running, or unknown to GitHub."""
    match = PULL_REQUEST.match(ref)
    if not match:
        return {"ref": ref, "found": False, "state": None}
    owner, repo, number = match.group(1), match.group(2), int(match.group(3))
    base = {"ref": ref, "repo": f"{owner}/{repo}", "number": number, "url": ref, "title": f"Change number {number}",
            "found": True, "available": True, "error": None, "draft": False, "conflicts": False,
            "review": "review_required", "last_error": None, "fetched_at": now_iso()}
    kind = number % 5
    if kind == 0:
        return {**base, "state": "merged", "checks": {"passed": 4, "failed": 0, "pending": 0, "skipped": 0},
                "review": "approved"}
    if kind == 1:
        return {**base, "state": "open", "checks": {"passed": 4, "failed": 0, "pending": 0, "skipped": 1}, "review": "approved"}
    if kind == 2:
        return {**base, "state": "open", "checks": {"passed": 2, "failed": 1, "pending": 0, "skipped": 0},
                "conflicts": True, "review": "changes_requested"}
    if kind == 3:
        return {**base, "state": "open", "draft": True, "checks": {"passed": 1, "failed": 0, "pending": 2, "skipped": 0}}
    return {"ref": ref, "found": False, "state": None, "fetched_at": now_iso()}


def setup(app: web.Application) -> None:
    store, agents = app["store"], app["agents"]
    settings = store.load("settings", lambda: copy.deepcopy(GLOBAL_DEFAULTS))
    for key, value in GLOBAL_DEFAULTS.items():
        settings.setdefault(key, copy.deepcopy(value))
        if isinstance(value, dict) and isinstance(settings[key], dict):
            for member, default in value.items():
                settings[key].setdefault(member, copy.deepcopy(default))
    per_agent: dict[str, dict] = {}
    r = app.router

    def save_settings():
        store.save("settings", settings)

    def of(request) -> tuple[str, dict]:
        return of_slug(slug_param(request))

    def of_slug(slug: str) -> tuple[str, dict]:
        agents.get(slug)
        if slug not in per_agent:
            doc = store.load(f"agent-settings-{slug}", dict)
            for key, value in AGENT_DEFAULTS.items():
                doc.setdefault(key, copy.deepcopy(value))
            if doc["browser"].get("running"):
                # An installation cut short by a restart is not finished; it starts over when asked.
                doc["browser"] = copy.deepcopy(AGENT_DEFAULTS["browser"])
            per_agent[slug] = doc
        return slug, per_agent[slug]

    def save_agent(slug):
        store.save(f"agent-settings-{slug}", per_agent[slug])

    # The session list and the demo seed read and write the same per-agent documents.
    app["agent_settings"] = lambda slug: of_slug(slug)[1]
    app["save_agent_settings"] = save_agent
    def forget_agent(slug):
        per_agent.pop(slug, None)
        store.delete(f"agent-settings-{slug}")

    agents.on_delete.append(forget_agent)

    def reload_answer(slug: str, changes: list) -> dict:
        running = agents.get(slug)["status"] == "running"
        return {"reloaded": {"changes": changes} if running and changes else None, "reload_failed": False,
                "reload_blocked_by": []}

    # The provider accounts (providers.py) share the installation settings and check the keys
    # they know when one is saved.
    app["settings"] = settings
    app["save_settings"] = save_settings
    app["secret_checks"] = {}

    def ok(value=None):
        return json_response(value if value is not None else {"ok": True})

    def route(method, path):
        def register(handler):
            r.add_route(method, path, handler)
            return handler
        return register

    # Most writes share one course: change the document, save it, answer. A handler registered
    # with these returns its answer; the document is saved only when it returns, so a refusal
    # raised on the way leaves the saved file as it was.
    def saving(method, path, load, save):
        def register(change):
            async def handler(request):
                loaded = load(request)
                answer = await change(request, *loaded)
                save(*loaded)
                return ok(answer)
            r.add_route(method, path, handler)
            return change
        return register

    def agent_change(method, path):
        return saving(method, path, of, lambda slug, doc: save_agent(slug))

    def settings_change(method, path):
        return saving(method, path, lambda request: (), save_settings)

    def agent_read(path, key, present=lambda record: record):
        """GET one of an agent's saved records, as `present` shows it."""
        async def handler(request):
            return ok(present(of(request)[1][key]))
        r.add_route("GET", path, handler)

    def fixed(method, path, answer, *, agent=False):
        """An endpoint whose answer never changes; with `agent`, only for an agent that exists."""
        async def handler(request):
            if agent:
                of(request)
            return ok(answer)
        r.add_route(method, path, handler)

    # ---- messaging and browser -------------------------------------------------------------
    channels.setup(app, of_slug, save_agent, slug_param)

    # Installing the browser runtime takes a while and reports progress; started with
    # --browser-install-fails it ends in a failure instead.
    installs: dict[str, asyncio.Task] = {}

    async def install_browser(slug: str, doc: dict) -> None:
        seconds = app["config"].browser_install_seconds
        steps = 5
        for step in range(1, steps + 1):
            await asyncio.sleep(seconds / steps)
            doc["browser"]["progress"] = step / steps
        if app["config"].browser_install_fails:
            doc["browser"] = {"state": "not_provisioned", "running": False,
                              "error": "The download stopped halfway: the connection was reset."}
        else:
            doc["browser"] = {"state": "provisioned", "running": False, "error": None}
        save_agent(slug)

    @agent_change("POST", "/agents/{slug}/browser/provision")
    async def provision(request, slug, doc):
        body = await read_object(request, required=False)
        force = field(body, "force", bool)
        if doc["browser"].get("running"):
            return {}
        if doc["browser"].get("state") == "provisioned" and not force:
            return {}
        doc["browser"] = {"state": "provisioning", "running": True, "error": None, "progress": 0}
        installs[slug] = asyncio.ensure_future(install_browser(slug, doc))
        return {}

    agent_read("/agents/{slug}/browser/provision-status", "browser")

    @agent_change("POST", "/agents/{slug}/browser/capture")
    async def capture(request, slug, doc):
        body = await read_object(request)
        origin = field(body, "origin", str, required=True)
        if not re.match(r"^https?://[A-Za-z0-9.-]+(:[0-9]+)?$", origin):
            raise Fail(422, "origin must be a site address such as https://example.org.")
        doc["capture"] = {"running": True, "saved_path": None, "error": None, "origin": origin}
        return {}

    @agent_change("POST", "/agents/{slug}/browser/capture/save")
    async def capture_save(request, slug, doc):
        origin = doc["capture"].get("origin")
        if not doc["capture"].get("running"):
            raise Fail(409, "No sign-in capture is running.")
        doc["capture"] = {"running": False, "saved_path": f"browser/sessions/{origin.split('//')[1]}.json", "error": None}
        doc["browser_sessions"] = [s for s in doc["browser_sessions"] if s["origin"] != origin]
        doc["browser_sessions"].append({"origin": origin, "captured_at": now_iso(), "stale": False})
        return {}

    @agent_change("POST", "/agents/{slug}/browser/capture/cancel")
    async def capture_cancel(request, slug, doc):
        doc["capture"] = {"running": False, "saved_path": None, "error": None}
        return {}

    agent_read("/agents/{slug}/browser/capture-status", "capture")
    agent_read("/agents/{slug}/browser/sessions", "browser_sessions", lambda sessions: {"sessions": sessions})

    @agent_change("POST", "/agents/{slug}/browser/sessions/revoke")
    async def revoke(request, slug, doc):
        origin = field(await read_object(request), "origin", str, required=True)
        doc["browser_sessions"] = [s for s in doc["browser_sessions"] if s["origin"] != origin]
        return {}

    connected_apps.setup(app, of_slug, save_agent)

    # ---- agent settings --------------------------------------------------------------------
    agent_read("/agents/{slug}/web-search", "web_search")

    @agent_change("PUT", "/agents/{slug}/web-search")
    async def set_web_search(request, slug, doc):
        body = await read_object(request)
        enabled, order = field(body, "enabled", bool), field(body, "key_order", list)
        if order is not None and not all(isinstance(k, str) and SECRET_KEY.match(k) for k in order):
            raise Fail(422, "key_order must list secret names.")
        changes = []
        if enabled is not None:
            doc["web_search"]["enabled"] = enabled
            changes.append("web search " + ("on" if enabled else "off"))
        if order is not None:
            doc["web_search"]["key_order"] = order
            changes.append("search key order updated")
        return {"reloaded": reload_answer(slug, changes)["reloaded"]}

    # A section's live text exists only while the agent runs: it is what the running agent put
    # into its prompt. An override is kept as {enabled, content}; enabled with no content is the
    # default again, so it is not kept at all.
    @route("GET", "/agents/{slug}/prompt-sections")
    async def prompt_sections(request):
        slug, doc = of(request)
        live = agents.get(slug)["status"] == "running"
        sections = []
        for key, label in SECTIONS:
            state = doc["sections"].get(key)
            enabled = state["enabled"] if state else True
            text = (state or {}).get("content") or f"## {label}\nDefault {label.lower()} guidance for {slug}."
            sections.append({"key": key, "label": label, "enabled": enabled,
                             "rendered_text": text if live and enabled else "",
                             "has_content_override": bool(state and state.get("content")),
                             "is_overridden": state is not None})
        return ok({"sections": sections, "rendered": live})

    @agent_change("PUT", "/agents/{slug}/prompt-sections/{key}")
    async def set_section(request, slug, doc):
        key = id_param(request, "key")
        if key not in dict(SECTIONS):
            raise Fail(404, f"No prompt section '{key}'.")
        body = await read_object(request)
        enabled, content = field(body, "enabled", bool, default=True), field(body, "content", str, default="")
        if len(content) > 20000:
            raise Fail(422, "A section override is at most 20000 characters long.")
        if enabled and not content.strip():
            doc["sections"].pop(key, None)
        else:
            doc["sections"][key] = {"enabled": enabled, "content": content}
        return {}

    @route("GET", "/agents/{slug}/runtime/models")
    async def runtime_models(request):
        slug = slug_param(request)
        engine = agents.get(slug)["config"].get("engine", "claude")
        return ok({"engine": engine, "models": [
            {"model": model, "displayName": name, "isDefault": default, "supportedReasoningEfforts": efforts,
             "defaultReasoningEffort": efforts[len(efforts) // 2] if efforts else None}
            for model, name, default, efforts in RUNTIME_MODELS.get(engine, [])]})

    @route("GET", "/agents/{slug}/usage/models")
    async def ran_models(request):
        # The models its turns ran on, newest first; an agent that has not finished a turn has run
        # none. Only an unknown agent is a 404.
        agent = agents.get(slug_param(request))
        return ok({"models": [{"model": model} for model in agent.get("ran_models", [])]})

    usage = Usage(store, agents, lambda: settings["auth_mode"])
    app["usage"] = usage

    @route("GET", "/agents/{slug}/usage")
    async def usage_today(request):
        return ok(usage.answer(slug_param(request), request.query.get("tz")))

    reviews = LearningReviews(store, agents, lambda: settings["auth_mode"])
    app["learning"] = reviews

    @route("GET", "/agents/{slug}/learning")
    async def learning(request):
        return ok(reviews.record(slug_param(request)))

    # ---- secrets ---------------------------------------------------------------------------
    # Secret values are never stored by the stand-in, only whether one was given: nothing here
    # needs them, and a value written in the clear would outlive its use.
    def secret_row(key, entry):
        return {"key": key, "set": True, "provider": entry.get("provider"), "kind": entry.get("kind", "api_key")}

    def key_param(request):
        key = request.match_info["key"]
        if not SECRET_KEY.match(key):
            raise Fail(400, "A key name uses only letters, digits, '_' and '-' (no spaces, dots or slashes), "
                            "at most 64 characters.")
        return key

    async def secret_value(request, key: str) -> dict:
        body = await read_object(request)
        value = field(body, "value", str, required=True)
        if not value.strip():
            raise Fail(422, "The value is empty.")
        channels.check_secret(key, value)
        if len(value) > 16384:
            raise Fail(422, "The value is longer than 16384 characters; a key is much shorter.")
        provider = field(body, "provider", str)
        check = app["secret_checks"].get(key)
        checked = check(value.strip()) if check else {}
        kind = "search_provider" if provider in SEARCH_PROVIDERS else "api_key"
        return {"provider": provider, "kind": kind, "set_at": now_iso(), **checked}

    @route("GET", "/secrets")
    async def list_secrets(request):
        return ok({"secrets": [secret_row(k, v) for k, v in sorted(settings["secrets"].items())]})

    @settings_change("PUT", "/secrets/{key}")
    async def set_secret(request):
        key = key_param(request)
        settings["secrets"][key] = await secret_value(request, key)
        return {}

    @settings_change("DELETE", "/secrets/{key}")
    async def delete_secret(request):
        key = key_param(request)
        if settings["secrets"].pop(key, None) is None:
            raise Fail(404, f"No secret '{key}'.")
        return {}

    @route("GET", "/agents/{slug}/secrets")
    async def agent_secrets(request):
        slug, doc = of(request)
        # `fallback`: the agent has no value of its own and uses the installation's shared one.
        rows = [{**secret_row(k, v), "scope": "agent", "fallback": False} for k, v in doc["secrets"].items()]
        rows += [{**secret_row(k, v), "scope": "global", "fallback": True} for k, v in settings["secrets"].items()
                 if k not in doc["secrets"]]
        return ok({"secrets": sorted(rows, key=lambda row: row["key"])})

    @agent_change("PUT", "/agents/{slug}/secrets/{key}")
    async def set_agent_secret(request, slug, doc):
        key = key_param(request)
        doc["secrets"][key] = await secret_value(request, key)
        return reload_answer(slug, [channels.secret_change(key, removed=False)])

    @agent_change("DELETE", "/agents/{slug}/secrets/{key}")
    async def delete_agent_secret(request, slug, doc):
        key = key_param(request)
        if doc["secrets"].pop(key, None) is None:
            raise Fail(404, f"No secret '{key}' for this agent.")
        return reload_answer(slug, [channels.secret_change(key, removed=True)])

    # The bot starts a moment after it is given ids and a token, as a real one connects to Telegram
    # (the token's shape is checked when it is saved).
    bot_started: dict[str, float] = {}

    def bot_record():
        bot = settings["operator_bot"]
        token_set = "QUILLMOOR_OPERATOR_BOT_TOKEN" in settings["secrets"]
        running = token_set and bool(bot["user_ids"]) and asyncio.get_event_loop().time() >= bot_started.get("at", 0)
        return {**bot, "token_set": token_set, "running": running, "error": None}

    @route("GET", "/operator-bot")
    async def operator_bot(request):
        return ok(bot_record())

    @settings_change("PUT", "/operator-bot")
    async def set_operator_bot(request):
        ids = field(await read_object(request), "user_ids", list, required=True)
        if not all(isinstance(i, int) and not isinstance(i, bool) and i > 0 for i in ids) or len(set(ids)) != len(ids):
            raise Fail(422, "user_ids must be positive whole numbers without repeats.")
        settings["operator_bot"]["user_ids"] = ids
        bot_started["at"] = asyncio.get_event_loop().time() + 1.0 * agents.speed
        return bot_record()

    @route("POST", "/operator-bot/test")
    async def test_bot(request):
        if not bot_record()["running"]:
            return ok({"sent": [], "failed": [{"user_id": u, "error": "the bot is not running"}
                                             for u in settings["operator_bot"]["user_ids"]]})
        return ok({"sent": settings["operator_bot"]["user_ids"], "failed": []})

    # ---- skills ----------------------------------------------------------------------------
    skills = Skills(store, agents, app["config"].data_dir, agents.speed)
    app["skills"] = skills

    @route("GET", "/skills")
    async def list_skills(request):
        slug = request.query.get("agent")
        if not slug:
            return ok({"bundles": skills.bundles({}), "workspace": [], "archived": [], "learning_mode": "ask"})
        if not SLUG.match(slug):
            raise Fail(400, "agent must be an agent name.")
        own, archived = skills.listing(slug)
        return ok({"bundles": skills.bundles(of_slug(slug)[1]["skills"]), "workspace": own, "archived": archived,
                   "learning_mode": skills.mode(slug)})

    @agent_change("PUT", "/agents/{slug}/skills")
    async def toggle_skill(request, slug, doc):
        body = await read_object(request)
        bundle, name = field(body, "bundle", str, required=True), field(body, "name", str, required=True)
        active = field(body, "active", bool, required=True)
        if bundle == "custom":
            skills.set_active(slug, name, active)
            return {}
        skills.packaged(bundle, name)
        doc["skills"][f"{bundle}:{name}"] = active
        return {}

    @route("GET", "/skills/{id}/body")
    async def skill_body(request):
        bundle, _, name = id_param(request, "id").partition(":")
        return web.Response(text=skills.packaged_body(bundle, name), content_type="text/markdown")

    def own_name(request) -> tuple[str, str]:
        slug = slug_param(request)
        return slug, check_skill_name(request.match_info["name"])

    def whole_query(request, key):
        value = request.query.get(key)
        if value is None:
            return None
        if not value.isdigit() or len(value) > 6:
            raise Fail(400, f"{key} must be a version number.")
        return int(value)

    @route("GET", "/agents/{slug}/skills/own/{name}/body")
    async def own_body(request):
        slug, name = own_name(request)
        proposal = request.query.get("proposal")
        if proposal is not None and not SAFE_ID.match(proposal):
            raise Fail(400, "proposal must be a proposal id.")
        text = skills.body(slug, name, whole_query(request, "n"), proposal, request.query.get("file"))
        return web.Response(text=text, content_type="text/markdown")

    @route("GET", "/agents/{slug}/skills/own/{name}/history")
    async def own_history(request):
        return ok(skills.history(*own_name(request)))

    def own_action(action, read_body=None):
        async def handler(request):
            slug, name = own_name(request)
            args = await read_body(request) if read_body else ()
            action(slug, name, *args)
            return ok()
        return handler

    async def locked_body(request):
        return (field(await read_object(request), "locked", bool, required=True),)

    async def version_body(request):
        n = field(await read_object(request), "n", int, required=True)
        return (n,)

    async def proposal_body(request):
        proposal = field(await read_object(request), "proposal_id", str, required=True)
        if not SAFE_ID.match(proposal):
            raise Fail(422, "proposal_id must be a proposal id.")
        return (proposal,)

    async def empty_body(request):
        await read_object(request, required=False)
        return ()

    own = "/agents/{slug}/skills/own/{name}"
    r.add_post(own + "/lock", own_action(skills.lock, locked_body))
    r.add_post(own + "/restore", own_action(skills.restore, version_body))
    r.add_post(own + "/archive", own_action(skills.archive, empty_body))
    r.add_post(own + "/unarchive", own_action(skills.unarchive))
    r.add_post(own + "/mark-mine", own_action(skills.mark_mine))
    r.add_post(own + "/approve", own_action(skills.approve, proposal_body))
    r.add_post(own + "/decline", own_action(skills.decline, proposal_body))

    # ---- routines, turned away, contacts ---------------------------------------------------
    @route("GET", "/agents/{slug}/routines")
    async def list_routines(request):
        return ok(column.routine_rows(of(request)[1]["routines"], datetime.now(timezone.utc)))

    def routine_of(doc, name, agent_made=None):
        for routine in doc["routines"]:
            if routine["name"] == name and (agent_made is None or (routine.get("source") == "agent") == agent_made):
                return routine
        raise Fail(404, f"No routine '{name}'.")

    @route("GET", "/agents/{slug}/routines/{name}")
    async def routine(request):
        routine_ = routine_of(of(request)[1], id_param(request, "name"), request.query.get("source") == "agent")
        row = column.routine_rows([routine_], datetime.now(timezone.utc))[0]
        return ok({**row, "runs": routine_.get("runs", []), "instruction": routine_.get("instruction"),
                   "deliver_to": routine_.get("deliver_to")})

    @agent_change("POST", "/agents/{slug}/cron/{name}/run")
    async def run_cron(request, slug, doc):
        routine_ = routine_of(doc, id_param(request, "name"))
        agent = agents.get(slug)
        if agent["status"] != "running":
            raise Fail(409, "Start the agent to run this routine now.")
        if routine_.get("problem"):
            raise Fail(409, "This routine will not run until its problem is fixed.")
        started = datetime.now(timezone.utc)
        conversation = routine_.setdefault("conversation_id", "conv-" + secrets.token_hex(6))
        report = agents._append(slug, conversation, "assistant",
                                f"Ran “{routine_['name']}” by hand: {routine_.get('description') or 'done'}",
                                tools=[])
        agents.save_history(slug)
        routine_.setdefault("runs", []).append({
            "started_at": column.iso(started), "ended_at": column.iso(started + timedelta(seconds=4)),
            "duration_s": 4, "conversation_id": conversation, "message_id": report["message_id"], "outcome": "reported"})
        routine_["last_run_at"] = column.iso(started)
        routine_["recent"] = (routine_.get("recent", []) + ["reported"])[-5:]
        return {}

    agent_read("/agents/{slug}/turned-away", "turned_away", lambda entries: {"entries": entries})

    @agent_change("POST", "/agents/{slug}/turned-away/decide")
    async def decide_turned_away(request, slug, doc):
        body = await read_object(request)
        key, action = field(body, "key", str, required=True), field(body, "action", str, required=True)
        if action not in ("allow", "block", "dismiss"):
            raise Fail(422, "action must be allow, block or dismiss.")
        before = len(doc["turned_away"])
        doc["turned_away"] = [e for e in doc["turned_away"] if e["key"] != key]
        if len(doc["turned_away"]) == before:
            raise Fail(404, "That sender is no longer in the list.")
        return {"live": agents.get(slug)["status"] == "running"}

    @route("GET", "/agents/{slug}/sessions/{session}/pull-requests")
    async def pull_requests(request):
        of(request)
        refs = request.query.getall("live", [])[:20]
        return ok({"pull_requests": [pull_request_status(ref) for ref in refs]})

    agent_read("/agents/{slug}/remote-contacts", "remote", lambda remote: {"configured": True, **remote})

    @route("POST", "/agents/{slug}/remote-contacts/card")
    async def remote_card(request):
        slug, doc = of(request)
        if doc["remote"]["card"] is None:
            number = None
            while number is None or relay.owner_of(number):
                number = "".join(secrets.choice("0123456789") for _ in range(12))
            doc["remote"]["card"] = {"name": agents.get(slug)["config"].get("name", slug), "number": number}
            save_agent(slug)
        return ok({})

    @agent_change("POST", "/agents/{slug}/remote-contacts/context")
    async def remote_context(request, slug, doc):
        context = field(await read_object(request), "context", str, required=True)
        if len(context) > 2000:
            raise Fail(422, "The context may hold at most 2000 characters.")
        doc["remote"]["context"] = context
        return {}

    def number_param(request):
        number = request.match_info["number"]
        if not CONTACT_NUMBER.match(number):
            raise Fail(400, "A contact number has 12 digits.")
        return number

    relay = Relay(agents, lambda slug: of_slug(slug)[1], save_agent)

    @route("POST", "/agents/{slug}/remote-contacts/{number}/request")
    async def remote_request(request):
        relay.request(of(request)[0], number_param(request))
        return ok({})

    @route("POST", "/agents/{slug}/remote-contacts/{number}/accept")
    async def remote_accept(request):
        relay.accept(of(request)[0], number_param(request))
        return ok({})

    @route("DELETE", "/agents/{slug}/remote-contacts/{number}")
    async def remote_remove(request):
        relay.remove(of(request)[0], number_param(request))
        return ok({})

    @route("POST", "/agents/{slug}/remote-contacts/{number}/ask")
    async def remote_ask(request):
        slug = of(request)[0]
        number = number_param(request)
        body = await read_object(request)
        question, ask_id = field(body, "question", str, required=True).strip(), field(body, "id", str, required=True)
        if not question or len(question) > 4000:
            raise Fail(422, "A question holds 1 to 4000 characters.")
        if not re.match(r"^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$", ask_id):
            raise Fail(422, "The question's id must be 32 lower-case hex digits shaped as a version-4 identifier.")
        relay.ask(slug, number, question, ask_id)
        return ok({})

    # ---- the runtimes' own accounts ----------------------------------------------------------

    # A sign-in waits for the user in the browser; the stand-in lets it finish on the second look
    # after it started, as a person completing the provider's page would.
    sign_in_looks: dict[str, int] = {}

    def look_at(engine: str) -> dict:
        record = settings[engine]
        if record["state"] == "waiting":
            sign_in_looks[engine] = sign_in_looks.get(engine, 0) + 1
            if sign_in_looks[engine] >= 2:
                if engine == "codex":
                    record["state"] = "ready"
                else:
                    record.update({"state": "signed_in", "connected": True, "attempt_id": None,
                                   "tier": "Google AI Pro"})
                save_settings()
        return record

    for engine in ("gemini", "codex"):
        def make(engine):
            async def get_account(request):
                return ok(look_at(engine))
            r.add_get(f"/system/{engine}", get_account)

            @settings_change("POST", f"/system/{engine}/login")
            async def login(request):
                if engine == "codex" and settings["codex"]["cli"]["state"] != "compatible":
                    raise Fail(409, "Install the Codex CLI before connecting ChatGPT.")
                attempt = secrets.token_hex(16)
                sign_in_looks[engine] = 0
                settings[engine].update({"state": "waiting", "attempt_id": attempt})
                if engine == "codex":
                    settings[engine]["auth_url"] = ("https://auth.openai.com/oauth/authorize?client_id=quillmoor"
                                                    f"&state={attempt}")
                return settings[engine]

            @settings_change("DELETE", f"/system/{engine}/login/{{attempt}}")
            async def cancel(request):
                attempt = id_param(request, "attempt")
                if settings[engine]["attempt_id"] != attempt:
                    raise Fail(404, "No such sign-in attempt.")
                settings[engine].update({"state": "signed_out", "attempt_id": None, "auth_url": None})
                return settings[engine]

            @settings_change("POST", f"/system/{engine}/logout")
            async def logout(request):
                settings[engine].update({"state": "signed_out", "connected": False, "attempt_id": None, "tier": None})
                return settings[engine]
        make(engine)

    CODEX_VERSION = "0.46.0"

    # Installing puts the bundled command-line tool in place; asked again, it checks the tool and
    # says it is current. Nothing is downloaded here.
    @settings_change("POST", "/system/codex/install")
    async def codex_install(request):
        codex = settings["codex"]
        if codex["cli"].get("state") == "compatible":
            codex["install_message"] = f"Codex CLI {CODEX_VERSION} is up to date."
        else:
            codex["cli"] = {"state": "compatible", "path": "tools/codex/bin/codex", "version": CODEX_VERSION,
                            "source": "bundled", "message": None}
            codex["install_message"] = f"Installed Codex CLI {CODEX_VERSION}."
        return codex

    @settings_change("POST", "/system/codex/login/{attempt}/adopt")
    async def codex_adopt(request):
        attempt = id_param(request, "attempt")
        if settings["codex"]["attempt_id"] != attempt or settings["codex"]["state"] != "ready":
            raise Fail(404, "No sign-in attempt is ready to use.")
        settings["codex"].update({"state": "connected", "connected": True, "attempt_id": None, "auth_url": None})
        return settings["codex"]

