"""Agents, their chats, history and running turns, and the agent sockets that watch them."""

from __future__ import annotations

import asyncio
import json
import os
import secrets
import shutil
import sys
from datetime import datetime, timezone
from typing import Any, Callable, Optional

from aiohttp import web

from . import scenarios
from .permission_log import PermissionLog, tool_policy
from .http import Fail
from .paths import atomic_write
from .store import Store


def now_iso() -> str:
    return datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def new_conversation_id() -> str:
    return "conv-" + secrets.token_hex(6)


DEFAULT_EMOJI = "🦊"
SOUL_FILE = "SOUL.md"

# The newest model of each Claude family, as a turn run on a family name reports it.
FAMILY_MODELS = {"opus": "claude-opus-4-1-20250805", "sonnet": "claude-sonnet-4-5", "haiku": "claude-haiku-4-5",
                 "fable": "claude-fable-1"}


def running_model(config: dict) -> str:
    """The exact Claude model a turn runs on: a full name as it is, a family (or nothing) as its newest model."""
    claude = config.get("claude")
    model = claude.get("model") if isinstance(claude, dict) else None
    if isinstance(model, str) and model.startswith("claude-"):
        return model
    return FAMILY_MODELS.get(model if isinstance(model, str) else "", FAMILY_MODELS["sonnet"])


def default_config(slug: str, name: str, emoji: str, engine: str) -> dict:
    return {
        "name": name, "emoji": emoji, "engine": engine, "enabled": True,
        "main_human": {"telegram_user_id": None}, "busy_mode": {"desktop": "steer"},
        "claude": {"model": "claude-sonnet-4-5", "effort": "medium"},
        "openrouter": {"model": None}, "gemini": {"model": None}, "codex": {"model": None},
        "personality": {"identity": "", "persona_axes": {}, "voice_samples": [], "register_anchor": ""},
        "telegram": {"enabled": False}, "tools": {"web_search": True, "browser": False},
    }


class Agents:
    """Everything about agents that must survive a restart is in `self.doc` (saved as `agents`)
    and in one `history-<slug>` document per agent."""

    def __init__(self, store: Store, data_dir: str, speed: float) -> None:
        self.store = store
        self.data_dir = os.path.realpath(data_dir)
        self.speed = speed
        # Where copies of deleted agents' files usually go; the folder dialog starts people here.
        os.makedirs(os.path.join(self.data_dir, "exports"), exist_ok=True)
        self.doc = store.load("agents", lambda: {"order": [], "agents": {}})
        for agent in self.doc["agents"].values():
            # Earlier data folders kept an empty list here; `schedules` is a group of settings.
            if agent["config"].get("schedules") == []:
                del agent["config"]["schedules"]
        self.history: dict[str, dict] = {}
        self.sockets: dict[str, set] = {}  # slug -> {(ws, session_slug)}
        self.turns: dict[tuple, scenarios.Turn] = {}  # (slug, session) -> running turn
        self.tasks: dict[tuple, asyncio.Task] = {}
        self.locks: dict[tuple, asyncio.Lock] = {}
        self.decisions = scenarios.Decisions()
        self.permission_log = PermissionLog(store, now_iso)
        # Per chat: the tools an Allow in this chat let through, with the id of that decision.
        self.allowed: dict[tuple, dict] = {}
        self.open_room: Optional[Callable] = None  # set by the rooms half
        # Whether an agent is speaking in a room right now; set by the rooms half.
        self.speaking_in_room: Callable[[str], bool] = lambda slug: False
        self.on_turn_end: list[Callable[[str], None]] = []
        self.on_delete: list[Callable[[str], None]] = []
        # Told (slug, status) after every status change, so the channels start and stop with the agent.
        self.on_status: list[Callable[[str, str], None]] = []
        # Set by the skills half: the agent writes down a lesson as a skill, and a message that
        # names a skill counts as a use of it.
        self.learn_skill: Callable[[str, str, str], str] = lambda slug, name, what: "I can’t write skills here."
        self.note_skill_use: Callable[[str, str, str], None] = lambda slug, session, message: None
        # Earlier data folders kept the soul file in the agent's record; it is a file of its own now.
        for slug, agent in self.doc["agents"].items():
            old = agent.pop("soul", None)
            if old is not None and not os.path.exists(self.soul_path(slug)):
                self.write_soul(slug, old.get("content", ""))
        self.on_create: list[Callable[[dict], None]] = []

    # ---- records ---------------------------------------------------------------------------
    def save(self) -> None:
        self.store.save("agents", self.doc)

    def get(self, slug: str) -> dict:
        agent = self.doc["agents"].get(slug)
        if agent is None:
            raise Fail(404, f"No agent named '{slug}'.")
        return agent

    def workspace(self, slug: str) -> str:
        path = os.path.realpath(os.path.join(self.data_dir, "agents", slug))
        if not path.startswith(os.path.join(self.data_dir, "agents") + os.sep):
            raise Fail(400, "That agent folder lies outside the data folder.")
        return path

    def soul_path(self, slug: str) -> str:
        return os.path.join(self.workspace(slug), "workspace", SOUL_FILE)

    def read_soul(self, slug: str) -> Optional[str]:
        """The soul file's text, or None when there is none."""
        try:
            with open(self.soul_path(slug), encoding="utf-8") as handle:
                return handle.read()
        except FileNotFoundError:
            return None

    def write_soul(self, slug: str, content: str) -> None:
        path = self.soul_path(slug)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        atomic_write(path, content.encode("utf-8"), 0o644)

    def remember(self, slug: str, line: str) -> None:
        """The agent rewrites its own soul file as it learns: one line more under "Learned"."""
        content = self.read_soul(slug) or ""
        if "## Learned" not in content:
            content = content.rstrip("\n") + "\n\n## Learned\n"
        self.write_soul(slug, content.rstrip("\n") + f"\n- {line}\n")

    def history_of(self, slug: str) -> dict:
        if slug not in self.history:
            self.history[slug] = self.store.load(f"history-{slug}", dict)
        return self.history[slug]

    def save_history(self, slug: str) -> None:
        self.store.save(f"history-{slug}", self.history_of(slug))

    def create(self, slug: str, name: Optional[str], emoji: Optional[str], engine: str, extra: dict) -> dict:
        if slug in self.doc["agents"]:
            raise Fail(409, f"agent '{slug}' already exists")
        directory = self.workspace(slug)
        os.makedirs(os.path.join(directory, "workspace"), exist_ok=True)
        display = name or slug.replace("-", " ").title()
        config = default_config(slug, display, emoji or DEFAULT_EMOJI, engine)
        for key in ("identity", "persona_axes", "voice_samples", "register_anchor"):
            if key in extra:
                config["personality"][key] = extra[key]
        conversation = new_conversation_id()
        agent = {
            "slug": slug, "status": "stopped", "directory": directory, "engine": engine,
            "restart_count": 0, "completion_seq": 0, "created_at": now_iso(), "config": config,
            "chats": {"main": self._chat_row("main", "main", conversation, home=True)},
            "latest": {}, "unread": {},
        }
        for hook in self.on_create:
            hook(agent)
        self.doc["agents"][slug] = agent
        self.doc["order"].append(slug)
        self.save()
        self.write_soul(slug, f"# {display}\n\n<hatching>\nFind out who you are together with the user.\n</hatching>\n")
        return agent

    @staticmethod
    def _chat_row(chat_id: str, session: str, conversation: str, home: bool = False) -> dict:
        return {"id": chat_id, "live": True, "home": home, "renamed": False, "title": "Main chat" if home else "New chat",
                "session_slug": session, "archived": False, "conversation_id": conversation, "created_at": now_iso()}

    def live_chat(self, agent: dict, session: str, create: bool = True) -> Optional[dict]:
        for row in agent["chats"].values():
            if row["session_slug"] == session and row["live"]:
                return row
        if not create:
            return None
        chat_id = session if session == "main" else "chat-" + secrets.token_hex(6)
        row = self._chat_row(chat_id, session, new_conversation_id(), home=session == "main")
        agent["chats"][chat_id] = row
        self.save()
        return row

    def rows(self) -> list[dict]:
        out = []
        for slug in self.doc["order"]:
            agent = self.doc["agents"][slug]
            out.append({
                "slug": slug, "status": agent["status"], "directory": agent["directory"],
                "hidden": bool(agent["config"].get("hidden", False)), "engine": agent["config"].get("engine", "claude"),
                "supervisor_state": "ok", "restart_count": agent["restart_count"],
                "has_pending_permission": any(info.get("owner") == slug for _, info in self.decisions.pending.values()),
                "completion_seq": agent["completion_seq"],
                # A turn in a room is work too: the sidebar shows the agent working either way.
                "busy": any(key[0] == slug for key in self.turns) or self.speaking_in_room(slug),
            })
        return out

    def _inside_data(self, path: str) -> bool:
        return os.path.commonpath([path, self.data_dir]) == self.data_dir and path != self.data_dir

    def backup_target(self, slug: str, copy_to: str) -> str:
        """Where a copy of the agent's folder goes: a new folder named after the agent inside the
        chosen one. The stand-in writes only inside its data folder, so no request can put files
        anywhere else on the computer."""
        if not os.path.isabs(copy_to):
            raise Fail(422, "The backup folder must be a full path, such as one chosen in the folder dialog.")
        folder = os.path.realpath(copy_to)
        if not os.path.isdir(folder):
            raise Fail(422, f"The backup folder {copy_to} does not exist.")
        if not self._inside_data(folder) and folder != self.data_dir:
            raise Fail(403, "This service only copies an agent's files to a folder inside its data folder.")
        own = self.get(slug)["directory"]
        if folder == own or os.path.commonpath([folder, own]) == own:
            raise Fail(422, "The backup folder can't be inside the agent's own folder.")
        target = os.path.join(folder, slug)
        counter = 2
        while os.path.exists(target):
            target = os.path.join(folder, f"{slug}-{counter}")
            counter += 1
        return target

    def delete(self, slug: str, delete_workspace: bool, copy_to: Optional[str]) -> dict:
        """Removes an agent. Its folder is kept in the archive (`archived-agents/`), copied to a
        chosen folder and then deleted, or deleted."""
        agent = self.get(slug)
        directory = agent["directory"]
        target = self.backup_target(slug, copy_to) if copy_to else None
        for key in [k for k in self.tasks if k[0] == slug]:
            self.tasks[key].cancel()
        for ws, _ in list(self.sockets.pop(slug, set())):
            asyncio.ensure_future(ws.close(code=4004, message=b"agent deleted"))
        files_left, path = False, directory
        if target and os.path.isdir(directory):
            shutil.copytree(directory, target, symlinks=True)
            path = target
        if os.path.isdir(directory):
            if delete_workspace or target:
                try:
                    shutil.rmtree(directory)
                except OSError:
                    files_left, path = True, directory
            else:
                archive = os.path.join(self.data_dir, "archived-agents")
                os.makedirs(archive, exist_ok=True)
                path = os.path.join(archive, f"{slug}-{datetime.now(timezone.utc).strftime('%Y%m%d-%H%M%S-%f')}")
                shutil.move(directory, path)
        del self.doc["agents"][slug]
        self.doc["order"] = [s for s in self.doc["order"] if s != slug]
        self.save()
        self.history.pop(slug, None)
        self.store.delete(f"history-{slug}")
        self.permission_log.forget(slug)
        for hook in self.on_delete:
            hook(slug)
        return {"files_left": files_left, "path": path}

    # ---- life --------------------------------------------------------------------------------
    def set_status(self, slug: str, status: str) -> None:
        agent = self.get(slug)
        agent["status"] = status
        self.save()
        if status != "running":
            for key in [k for k in self.tasks if k[0] == slug]:
                self.tasks[key].cancel()
            for ws, _ in list(self.sockets.get(slug, set())):
                asyncio.ensure_future(ws.close(code=4004, message=b"agent stopped"))
            self.allowed = {k: v for k, v in self.allowed.items() if k[0] != slug}
        else:
            self.broadcast(slug, None, {"event_type": "AgentLifecycle", "state": "started", "detail": None})
        for listener in list(self.on_status):
            listener(slug, status)

    # ---- sockets -------------------------------------------------------------------------------
    def broadcast(self, slug: str, session: Optional[str], frame: dict) -> None:
        for ws, sock_session in list(self.sockets.get(slug, set())):
            if session is None or sock_session == session:
                if not ws.closed:
                    asyncio.ensure_future(ws.send_json(frame))

    async def socket(self, request: web.Request, slug: str, session: str) -> web.WebSocketResponse:
        ws = web.WebSocketResponse()
        await ws.prepare(request)
        agent = self.doc["agents"].get(slug)
        if agent is None or agent["status"] != "running":
            await ws.close(code=4004, message=b"agent not running")
            return ws
        entry = (ws, session)
        self.sockets.setdefault(slug, set()).add(entry)
        try:
            async for msg in ws:
                if msg.type != web.WSMsgType.TEXT:
                    continue
                try:
                    frame = json.loads(msg.data)
                except ValueError:
                    await ws.send_json({"type": "error", "message": "That frame was not JSON."})
                    continue
                self.accept_frame(slug, session, frame, ws)
        finally:
            self.sockets.get(slug, set()).discard(entry)
        return ws

    def accept_frame(self, slug: str, session: str, frame: Any, ws) -> None:
        from .http import valid_session_slug
        if not isinstance(frame, dict) or not isinstance(frame.get("message"), str) or not frame["message"].strip():
            asyncio.ensure_future(ws.send_json({"type": "error", "message": "A chat frame needs a non-empty text 'message'."}))
            return
        target = frame.get("session_slug", session)
        if not isinstance(target, str) or not valid_session_slug(target):
            asyncio.ensure_future(ws.send_json({"type": "error", "message": "Unknown chat session."}))
            return
        attachments = frame.get("attachments") if isinstance(frame.get("attachments"), list) else []
        self.start_turn(slug, target, frame["message"], attachments)

    # ---- turns -------------------------------------------------------------------------------
    def start_turn(self, slug: str, session: str, message: str, attachments: list | None = None,
                   hidden: bool = False) -> str:
        turn_id = "turn_" + secrets.token_hex(8)
        key = (slug, session)
        lock = self.locks.setdefault(key, asyncio.Lock())
        asyncio.ensure_future(self._queued(lock, key, turn_id, message, attachments or []))
        return turn_id

    async def _queued(self, lock: asyncio.Lock, key: tuple, turn_id: str, message: str, attachments: list) -> None:
        async with lock:
            if key[0] not in self.doc["agents"] or self.doc["agents"][key[0]]["status"] != "running":
                return
            task = asyncio.ensure_future(self._run(key, turn_id, message, attachments))
            self.tasks[key] = task
            try:
                await asyncio.shield(task)
            except asyncio.CancelledError:
                pass
            except Exception as err:  # a fault in a script must still end the turn for the interface
                print(f"turn {turn_id} of {key[0]} failed: {err!r}", file=sys.stderr, flush=True)
                self.broadcast(key[0], key[1], {"type": "error", "message": f"The agent hit an internal error: {err}",
                                                "turn_id": turn_id, "channel": "desktop", "session_slug": key[1]})
            finally:
                self.tasks.pop(key, None)
                self.turns.pop(key, None)

    def _append(self, slug: str, conversation: str, role: str, content: str, **extra: Any) -> dict:
        log = self.history_of(slug).setdefault(conversation, [])
        seq = (log[-1]["seq"] + 1) if log else 1
        entry = {"seq": seq, "message_id": f"{role[:4]}-{conversation}-{seq}", "role": role, "content": content,
                 "created_at": now_iso(), **extra}
        log.append(entry)
        return entry

    async def _run(self, key: tuple, turn_id: str, message: str, attachments: list) -> None:
        slug, session = key
        agent = self.get(slug)
        chat = self.live_chat(agent, session)
        conversation = chat["conversation_id"]
        base = {"turn_id": turn_id, "channel": "desktop", "session_slug": session, "conversation_id": conversation}

        def sink(frame: dict) -> None:
            self.broadcast(slug, session, {**frame, **base, "timestamp": now_iso()})

        turn = scenarios.Turn(owner=slug, sink=sink, speed=self.speed, decisions=self.decisions, turn_id=turn_id,
                              engine=agent["config"].get("engine", "claude"),
                              allowed_tools=self.allowed.setdefault(key, {}),
                              policy=lambda tool, command: tool_policy(agent["config"], tool, command),
                              log=lambda **entry: self.permission_log.record(slug, **entry))
        self.turns[key] = turn

        def steer_taken(steer: dict) -> None:
            self._append(slug, conversation, "user", steer["message"])

        turn.on_steer_taken = steer_taken
        user_extra = {"attachments": attachments} if attachments else {}
        self._append(slug, conversation, "user", message, **user_extra)
        self.save_history(slug)
        chosen = scenarios.pick_scenarios(message)
        names = self.doc["agents"]
        self.note_skill_use(slug, session, message)
        ctx = {"name": agent["config"].get("name", slug),
               "learn_skill": lambda name, what: self.learn_skill(slug, name, what),
               "remember": lambda line: self.remember(slug, line),
               "other_agent": self._other_agent(slug, scenarios.asked_agent(message)),
               "open_room": lambda other, goal: self.open_room(slug, other, goal)}
        sink({"event_type": "TurnStarted"})
        outcome = "completed"
        try:
            await turn.sleep(0.3)
            scripts = [s for s in chosen if s in scenarios.SCRIPTS]
            if not scripts:
                await scenarios.plain(turn, message, ctx)
            for name in scripts:
                if turn.stopped:
                    break
                await scenarios.SCRIPTS[name](turn, message, ctx)
            if "fail" in chosen:
                outcome = "failed"
            elif "error" in chosen:
                outcome = "error"
            elif scripts and not turn.stopped and not turn.answer:
                turn.mark_answer()
                await turn.say("All done — tell me if you want any of it changed.")
            await turn.checkpoint()
        except asyncio.CancelledError:
            outcome = "cancelled"
        finally:
            self.decisions.drop(turn.open_requests)
            for call in turn.tools:
                if call["status"] == "running":
                    call["status"] = "cancelled" if outcome == "cancelled" else "done"
        await self._finish(slug, session, agent, chat, turn, outcome, sink, "background" in chosen, names)

    def _other_agent(self, slug: str, wanted: Optional[str]) -> Optional[str]:
        others = [s for s in self.doc["order"] if s != slug]
        if wanted in others:
            return wanted
        return others[0] if others else None

    async def _finish(self, slug, session, agent, chat, turn, outcome, sink, background, _names) -> None:
        conversation = chat["conversation_id"]
        tools = [{k: call.get(k) for k in ("id", "name", "status", "input", "parent", "text_at")} for call in turn.tools]
        fields = {"response": turn.response, "answer": turn.answer or turn.response.strip(),
                  "tool_text_at": dict(turn.tool_text_at)}
        result = {"type": "turn_result", **fields}
        if outcome == "cancelled":
            sink({"event_type": "TurnCancelled"})
        elif outcome == "failed":
            sink({"event_type": "TurnFailed"})
        elif outcome == "error":
            sink({"type": "error", "message": "The model returned an error: invalid_request (scripted failure)."})
        else:
            model = running_model(agent["config"])
            ran = agent.setdefault("ran_models", [])
            if model not in ran:
                ran.insert(0, model)
            sink({"event_type": "BridgeCompleted", "model": model})
            if background:
                sink({"event_type": "TurnAnswered", **fields})
                sink({"event_type": "AgentLifecycle", "state": "task",
                      "detail": "Background task started: tidying the notes folder"})
                await turn.sleep(1.5)
                sink({"event_type": "AgentLifecycle", "state": "task",
                      "detail": "Background task done: tidied 12 notes"})
                sink({"event_type": "TurnCompleted", **fields})
            else:
                sink(result)
        if turn.response or tools:
            self._append(slug, conversation, "assistant", turn.response, tools=tools, turn_id=turn.turn_id)
        if slug in self.doc["agents"]:
            agent["latest"][session] = {"turn_id": turn.turn_id, "conversation_id": conversation,
                                        "result": {**result, "turn_id": turn.turn_id, "session_slug": session,
                                                   "conversation_id": conversation, "channel": "desktop"}}
            agent["completion_seq"] += 1
            agent["unread"][session] = agent["unread"].get(session, 0) + 1
            self.save()
            self.save_history(slug)
        left = turn.leftover_steers()
        for steer in left:
            sink({"event_type": "TurnSteerLeft", "steer_id": steer["steer_id"]})
        for steer in left:
            self.start_turn(slug, session, steer["message"])
        for hook in self.on_turn_end:
            hook(slug)
