"""Agents, their configuration, chats, turns and history."""

from __future__ import annotations

import os
import re

from aiohttp import web

from . import column, config_doc
from .agents import SOUL_FILE
from .http import (SLUG, Fail, any_session_param, field, id_param, json_response, read_object, session_param,
                   slug_param, str_list)

ENGINES = config_doc.RUNTIMES
PERMISSION_MODES = ("plan", "default", "acceptEdits", "bypassPermissions")


def setup(app: web.Application) -> None:
    agents = app["agents"]
    r = app.router

    async def list_agents(request):
        return json_response(agents.rows())

    async def create_agent(request):
        body = await read_object(request)
        slug = field(body, "slug", str, required=True)
        if not SLUG.match(slug):
            raise Fail(422, "The agent name may hold only lower-case letters, digits and '-', and must start and end with a letter or digit.")
        name = field(body, "name", str, nullable=True)
        emoji = field(body, "emoji", str, nullable=True)
        engine = field(body, "engine", str, default="claude", nullable=True) or "claude"
        if engine not in ENGINES:
            raise Fail(422, f"Unknown runtime '{engine}'.")
        extra = {}
        for key, kind in (("identity", str), ("persona_axes", dict), ("voice_samples", list), ("register_anchor", str)):
            value = field(body, key, kind, nullable=True)
            if value is not None:
                extra[key] = value
        agent = agents.create(slug, name, emoji, engine, extra)
        return json_response({"slug": slug, "directory": agent["directory"]}, 201)

    async def delete_agent(request):
        slug = slug_param(request)
        body = await read_object(request, required=False)
        delete_ws = field(body, "delete_workspace", bool, default=False)
        copy_to = field(body, "copy_to", str, nullable=True)
        if copy_to is not None and (len(copy_to) > 4096 or re.search(r"[\x00-\x1f\x7f]", copy_to)):
            raise Fail(422, "The backup folder's path is too long or holds control characters.")
        return json_response(agents.delete(slug, delete_ws, copy_to.strip() if copy_to else None))

    async def reorder(request):
        body = await read_object(request)
        order = str_list(body, "order", required=True, pattern=SLUG)
        known = agents.doc["order"]
        if sorted(set(order)) != sorted(order) or not set(order) <= set(known):
            raise Fail(422, "The order must list known agents, each once.")
        agents.doc["order"] = order + [s for s in known if s not in order]
        agents.save()
        return json_response({"ok": True})

    async def patch_config(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        body = await read_object(request)
        for key in ("hidden", "enabled"):
            field(body, key, bool)
        for key in ("name", "emoji"):
            field(body, key, str)
        agent["config"].update(body)
        agents.save()
        return json_response({"ok": True})

    def lifecycle(status: str, extra=None):
        async def handler(request):
            slug = slug_param(request)
            agent = agents.get(slug)
            if status == "running" and agent["config"].get("enabled") is False and extra != "enable":
                raise Fail(409, f"{agent['config'].get('name', slug)} is disabled; enable it first.")
            if extra == "disable":
                agent["config"]["enabled"] = False
            if extra == "enable":
                agent["config"]["enabled"] = True
            agents.set_status(slug, status)
            return json_response({"ok": True, "status": status})
        return handler

    async def status(request):
        slug = slug_param(request)
        return json_response({"status": agents.get(slug)["status"]})

    async def restart_session(request):
        slug = slug_param(request)
        session = session_param(request.match_info["session"])
        agent = agents.get(slug)
        if (slug, session) in agents.turns:
            raise Fail(409, "A turn is running in this chat; stop it first.")
        old = agents.live_chat(agent, session, create=False)
        if old is not None:
            if session == "main":
                # The main chat keeps its row; its earlier conversation stays reachable as a past instance.
                old.setdefault("instances", []).append(old["conversation_id"])
                from .agents import new_conversation_id
                old["conversation_id"] = new_conversation_id()
            else:
                old["live"] = False
                agents.live_chat(agent, session)
        agents.save()
        return json_response({"ok": True})

    def readable(agent: dict) -> dict:
        # A document the service could not parse is never overwritten: the user's file would be lost.
        damage = agent.get("config_unreadable")
        if damage:
            raise Fail(409, f"tolve.yaml could not be read ({damage}). Fix the file, then reopen settings.")
        return agent["config"]

    async def get_config(request):
        return json_response(readable(agents.get(slug_param(request))))

    async def put_config(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        write = config_doc.read_write(await read_object(request), readable(agent))
        agent["config"] = write.doc
        agents.save()
        running = agent["status"] == "running"
        if running and write.changes:
            agents.broadcast(slug, None, {"event_type": "ConfigReloaded", "changes": write.changes})
        return json_response(config_doc.reload_answer(write.doc, write.changes, running))

    async def config_errors(request):
        agent = agents.get(slug_param(request))
        damage = agent.get("config_unreadable")
        if damage:
            return json_response({"config_errors": [{
                "field": "tolve.yaml", "reason": f"The file could not be read: {damage}",
                "effect": "The agent runs on default settings until it is fixed", "blocks_start": True}]})
        return json_response({"config_errors": config_doc.config_errors(agent["config"])})

    # The soul file is the agent's own SOUL.md in its workspace. It is hatched once it exists and
    # its <hatching> section is gone.
    async def get_soul(request):
        slug = slug_param(request)
        agents.get(slug)
        content = agents.read_soul(slug)
        return json_response({"content": content or "", "filename": SOUL_FILE, "exists": content is not None,
                              "hatched": content is not None and "<hatching>" not in content})

    async def put_soul(request):
        slug = slug_param(request)
        agents.get(slug)
        content = field(await read_object(request), "content", str, required=True)
        agents.write_soul(slug, content)
        return json_response({"filename": SOUL_FILE, "hatched": "<hatching>" not in content})

    async def get_permission(request):
        agent = agents.get(slug_param(request))
        return json_response({"permission_mode": agent["config"].get("permission_mode", "default")})

    async def put_permission(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        body = await read_object(request)
        mode = field(body, "permission_mode", str, required=True)
        if mode not in PERMISSION_MODES:
            raise Fail(422, f"Unknown permission mode '{mode}'.")
        before = agent["config"].get("permission_mode", "default")
        agent["config"]["permission_mode"] = mode
        agents.save()
        if before != mode:
            agents.permission_log.mode_changed(slug, before, mode)
        reloaded = {"changes": ["permission_mode updated"]} if agent["status"] == "running" else None
        return json_response({"permission_mode": mode, "reloaded": reloaded})

    async def permission_decisions(request):
        slug = slug_param(request)
        agents.get(slug)
        try:
            limit = int(request.query.get("limit", "50"))
        except ValueError:
            raise Fail(422, "limit must be a whole number.")
        return json_response(agents.permission_log.page(slug, limit, request.query.get("cursor") or None,
                                                        request.query.get("show", "all")))

    # ---- turns --------------------------------------------------------------------------------
    async def cancel_turn(request):
        slug = slug_param(request)
        agents.get(slug)
        body = await read_object(request, required=False)
        turn_id = field(body, "turn_id", str)
        session = session_param(field(body, "session_slug", str), default="")
        cancelled = []
        for key, turn in list(agents.turns.items()):
            if key[0] != slug:
                continue
            if (turn_id and turn.turn_id == turn_id) or (not turn_id and (not session or key[1] == session)):
                agents.tasks[key].cancel()
                cancelled.append(turn.turn_id)
        return json_response({"cancelled": cancelled})

    async def steer(request):
        slug = slug_param(request)
        agents.get(slug)
        body = await read_object(request)
        steer_id = field(body, "steer_id", str, required=True)
        message = field(body, "message", str, required=True)
        session = session_param(field(body, "session_slug", str))
        mode = field(body, "mode", str)
        if mode not in (None, "interrupt"):
            raise Fail(422, "mode must be 'interrupt' when given.")
        turn = agents.turns.get((slug, session))
        if turn is None:
            return json_response({"outcome": "no_turn"})
        turn.offer_steer({"steer_id": steer_id, "message": message, "mode": mode})
        return json_response({"outcome": "offered"})

    async def latest_turn(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        session = session_param(request.query.get("session_slug"))
        channel = request.query.get("channel", "desktop")
        record = agent["latest"].get(session)
        if channel != "desktop" or record is None:
            return web.Response(status=204)
        wanted_turn = request.query.get("turn_id")
        wanted_conv = request.query.get("conversation_id")
        if (wanted_turn and record["turn_id"] != wanted_turn) or (wanted_conv and record["conversation_id"] != wanted_conv):
            return web.Response(status=204)
        return json_response({"turn_id": record["turn_id"], "result": record["result"]})

    async def decide(request):
        slug = slug_param(request)
        agents.get(slug)
        request_id = id_param(request, "id")
        body = await read_object(request)
        decision = field(body, "decision", str, required=True)
        scope = field(body, "scope", str, default="once")
        if decision not in ("allow", "deny") or scope not in ("once", "session"):
            raise Fail(422, "decision must be 'allow' or 'deny' and scope 'once' or 'session'.")
        entry = agents.decisions.pending.get(request_id)
        if entry is None or entry[1].get("owner") != slug:
            raise Fail(404, "That question is no longer waiting for an answer.")
        agents.decisions.decide(request_id, {"decision": decision, "scope": scope})
        return json_response({"ok": True})

    # ---- chats and history ------------------------------------------------------------------
    def chat_rows(slug: str) -> list:
        agent = agents.get(slug)
        rows = []
        for row in agent["chats"].values():
            turn = agents.turns.get((slug, row["session_slug"])) if row["live"] else None
            rows.append({k: row[k] for k in ("id", "live", "home", "renamed", "title", "session_slug", "archived",
                                             "conversation_id")} | {"running": {"turn_id": turn.turn_id} if turn else None})
        return rows

    async def list_chats(request):
        return json_response(chat_rows(slug_param(request)))

    def chat_of(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        chat_id = id_param(request, "id")
        row = agent["chats"].get(chat_id)
        if row is None:
            raise Fail(404, f"No chat '{chat_id}'.")
        return slug, agent, row

    async def rename_chat(request):
        slug, agent, row = chat_of(request)
        body = await read_object(request)
        title = field(body, "title", str, required=True).strip()
        if not title or len(title) > 80 or any(ord(c) < 32 for c in title):
            raise Fail(422, "A chat name needs 1 to 80 characters and no line breaks.")
        if agent["status"] != "running" and agent["completion_seq"] == 0:
            raise Fail(409, "Start the agent once before naming its chats.")
        row["title"], row["renamed"] = title, True
        agents.save()
        return json_response({"ok": True})

    async def archive_chat(request):
        slug, agent, row = chat_of(request)
        body = await read_object(request)
        archived = field(body, "archived", bool, required=True)
        if agent["status"] != "running":
            raise Fail(409, "start the agent to archive or restore its chats.")
        if (slug, row["session_slug"]) in agents.turns and row["live"]:
            raise Fail(409, "A turn is running in this chat; wait for it or stop it.")
        if row["home"]:
            raise Fail(400, "The main chat cannot be archived.")
        row["archived"] = archived
        agents.save()
        return json_response({"ok": True})

    async def delete_chat(request):
        slug, agent, row = chat_of(request)
        if agent["status"] != "running":
            raise Fail(400, "Start the agent to delete its chats.")
        if row["live"] and (slug, row["session_slug"]) in agents.turns:
            raise Fail(409, "A turn is running in this chat; stop it first.")
        if row["home"]:
            raise Fail(400, "The main chat cannot be deleted.")
        del agent["chats"][row["id"]]
        agents.history_of(slug).pop(row["conversation_id"], None)
        agents.save()
        agents.save_history(slug)
        return json_response({"ok": True})

    async def history(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        conversation = id_param(request, "conversation")
        log = agents.history_of(slug).get(conversation)
        if log is None:
            # A chat opened but not yet written to has a conversation with no messages.
            known = any(conversation == row["conversation_id"] or conversation in row.get("instances", [])
                        for row in agent["chats"].values())
            if not known:
                raise Fail(404, f"No conversation '{conversation}'.")
            log = []

        def int_query(name):
            value = request.query.get(name)
            if value is None:
                return None
            if not value.isdigit():
                raise Fail(400, f"'{name}' must be a whole number.")
            return int(value)

        after, before, limit = int_query("after_seq"), int_query("before_seq"), int_query("limit")
        items = [m for m in log if (after is None or m["seq"] > after) and (before is None or m["seq"] < before)]
        if limit is not None:
            # `latest` takes the newest `limit` of what the bounds leave, else the oldest; a limit
            # of 0 gives nothing (items[-0:] would give everything).
            items = (items[-limit:] if limit else []) if request.query.get("latest") == "true" else items[:limit]
        if request.query.get("include_tools") != "true":
            items = [{k: v for k, v in m.items() if k != "tools"} for m in items]
        return json_response(items)

    async def list_sessions(request):
        slug = slug_param(request)
        agents.get(slug)
        routines = app["agent_settings"](slug)["routines"]
        return json_response(column.session_rows(agents, app["rooms"], routines, slug))

    def channel_of(agent: dict, session: str):
        return next((c for c in agent.get("channels", []) if c["slug"] == session), None)

    async def session_instances(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        session = any_session_param(request.match_info["session"])
        conversations = []
        for row in agent["chats"].values():
            if row["session_slug"] == session:
                conversations += [{"conversation_id": c} for c in row.get("instances", [])]
                conversations.append({"conversation_id": row["conversation_id"], "live": row["live"]})
        channel = channel_of(agent, session)
        if channel is not None:
            conversations += [{"conversation_id": c} for c in channel.get("instances", [])]
            conversations.append({"conversation_id": channel["conversation_id"], "live": True})
        return json_response(conversations)

    async def mark_viewed(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        session = any_session_param(request.match_info["session"])
        agent["unread"][session] = 0
        agents.save()
        return json_response({"ok": True})

    async def socket(request):
        slug = slug_param(request)
        session = session_param(request.query.get("session_slug"))
        if slug not in agents.doc["agents"]:
            raise Fail(404, f"No agent named '{slug}'.")
        return await agents.socket(request, slug, session)

    async def upload(request):
        slug = slug_param(request)
        agent = agents.get(slug)
        reader = await request.multipart()
        stored = None
        async for part in reader:
            if part.name == "file":
                original = os.path.basename((part.filename or "upload").replace("\\", "/")) or "upload"
                safe = re.sub(r"[^A-Za-z0-9._-]", "_", original).lstrip(".") or "upload"
                inbox = os.path.join(agent["directory"], "inbox")
                os.makedirs(inbox, exist_ok=True)
                stored = safe
                n = 1
                while os.path.exists(os.path.join(inbox, stored)):
                    stem, ext = os.path.splitext(safe)
                    stored, n = f"{stem}-{n}{ext}", n + 1
                with open(os.path.join(inbox, stored), "wb") as handle:
                    while chunk := await part.read_chunk():
                        handle.write(chunk)
        if stored is None:
            raise Fail(422, "The upload needs a 'file' part.")
        return json_response({"filename": stored})

    r.add_get("/agents", list_agents)
    r.add_post("/agents", create_agent)
    r.add_patch("/agents/order", reorder)
    r.add_delete("/agents/{slug}", delete_agent)
    r.add_patch("/agents/{slug}/config", patch_config)
    r.add_get("/agents/{slug}/config", get_config)
    r.add_put("/agents/{slug}/config", put_config)
    r.add_get("/agents/{slug}/config/errors", config_errors)
    r.add_post("/agents/{slug}/start", lifecycle("running"))
    r.add_post("/agents/{slug}/stop", lifecycle("stopped"))
    r.add_post("/agents/{slug}/disable", lifecycle("stopped", "disable"))
    r.add_post("/agents/{slug}/enable", lifecycle("running", "enable"))
    r.add_get("/agents/{slug}/status", status)
    r.add_post("/agents/{slug}/sessions/{session}/restart", restart_session)
    r.add_get("/agents/{slug}/soul", get_soul)
    r.add_put("/agents/{slug}/soul", put_soul)
    r.add_get("/agents/{slug}/permission", get_permission)
    r.add_put("/agents/{slug}/permission", put_permission)
    r.add_get("/agents/{slug}/permission-decisions", permission_decisions)
    r.add_post("/agents/{slug}/cancel-turn", cancel_turn)
    r.add_post("/agents/{slug}/steer", steer)
    r.add_get("/agents/{slug}/turns/latest", latest_turn)
    r.add_post("/agents/{slug}/permissions/{id}", decide)
    r.add_get("/agents/{slug}/chats", list_chats)
    r.add_put("/agents/{slug}/chats/{id}/title", rename_chat)
    r.add_put("/agents/{slug}/chats/{id}/archived", archive_chat)
    r.add_delete("/agents/{slug}/chats/{id}", delete_chat)
    r.add_get("/agents/{slug}/lcm/conversations/{conversation}/messages", history)
    r.add_get("/agents/{slug}/sessions", list_sessions)
    r.add_get("/agents/{slug}/sessions/{session}/instances", session_instances)
    r.add_put("/agents/{slug}/sessions/{session}/viewed", mark_viewed)
    r.add_get("/agents/{slug}/chat", socket)
    r.add_post("/agents/{slug}/inbox", upload)
