"""Rooms (agents talking to each other, or the user with a group of agents), groups, and the
room socket that streams a room's transcript and the turns in flight."""

from __future__ import annotations

import asyncio
import re
import secrets
from typing import Optional

from aiohttp import web

from . import scenarios
from .permission_log import inter_agent_limits, tool_policy
from .agents import now_iso
from .http import SLUG, Fail, field, id_param, json_response, read_object, str_list

USER = "user:You"
PUBLIC = ("id", "kind", "status", "goal", "participants", "outcome", "turns_used", "turn_budget", "speaker",
          "turn_started_at", "group_id", "created_at")
AGENT_ROOM_BUDGET = 8

FENCE = re.compile(r"^\s*(`{3,}|~{3,})(.*)$")
MENTION = re.compile(r"(?<![\w@/.-])@([^\W_][\w-]*)")


def without_code(text: str) -> str:
    """The text without fenced code blocks and inline code, so a mention quoted as code wakes nobody."""
    lines = re.split(r"\r\n|[\n\r\x0b\x0c\x85\u2028\u2029]", text)
    kept, i = [], 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        info = match.group(2).strip() if match else ""
        if not match or (match.group(1)[0] == "`" and "`" in info) or (not info and len(match.group(1)) > 6):
            kept.append(lines[i])
            i += 1
            continue
        fence = match.group(1)
        close = next((j for j in range(i + 1, len(lines))
                      if (m := FENCE.match(lines[j])) and m.group(1)[0] == fence[0]
                      and len(m.group(1)) >= len(fence) and not m.group(2).strip()), None)
        if close is not None:
            i = close + 1
        elif info:
            break
        else:
            kept.append(lines[i])
            i += 1
    return "\n".join(re.sub(r"`[^`]*`", " ", line) for line in kept)


def group_reach(text: str, members: list) -> tuple[list, list]:
    """Whom a group message wakes, and the mentioned names nobody in the group has. No mention, or
    @all / @everyone, reaches every member; @slug reaches just that member."""
    mentions = [m.lower() for m in MENTION.findall(without_code(text))]
    named = [m for m in dict.fromkeys(mentions) if m in members]
    unmatched = [m for m in dict.fromkeys(mentions) if m not in members and m not in ("all", "everyone")]
    if named:
        return named, unmatched
    if not mentions or any(m in ("all", "everyone") for m in mentions):
        return list(members), unmatched
    return [], unmatched


class Rooms:
    def __init__(self, app: web.Application) -> None:
        self.store = app["store"]
        self.agents = app["agents"]
        self.doc = self.store.load("rooms", lambda: {"rooms": {}, "groups": {}, "group_order": []})
        self.sockets: dict[str, set] = {}
        self.tasks: dict[str, asyncio.Task] = {}
        # Turns in flight per room, in the order they started: speaker address -> start time.
        self.speaking: dict[str, dict] = {}
        # A room turn never survives a restart; rooms left speaking are settled on load.
        for room in self.doc["rooms"].values():
            room["speaker"], room["turn_started_at"] = None, None
        self.agents.open_room = self.open_agent_room
        self.agents.speaking_in_room = self.is_speaking

    def is_speaking(self, slug: str) -> bool:
        speaker = f"agent:{slug}"
        return any(speaker in turns for turns in self.speaking.values())

    def _note_speakers(self, room: dict) -> None:
        """The record names the turn in flight that started first; the socket tells of every one."""
        turns = self.speaking.get(room["id"], {})
        first = next(iter(turns.items()), (None, None))
        room["speaker"], room["turn_started_at"] = first

    def new_group_room(self, group: dict) -> dict:
        room = self.new_room("group", group["name"], [USER] + [f"agent:{m}" for m in group["members"]], group["id"])
        group["room_id"] = room["id"]
        return room

    def save(self) -> None:
        self.store.save("rooms", self.doc)

    def get(self, room_id: str) -> dict:
        room = self.doc["rooms"].get(room_id)
        if room is None:
            raise Fail(404, f"No room '{room_id}'.")
        return room

    def public(self, room: dict, with_busy: bool = False) -> dict:
        out = {k: room.get(k) for k in PUBLIC}
        if with_busy:
            out["busy"] = room["id"] in self.tasks
        return out

    def emit(self, room_id: str, frame: dict) -> None:
        for ws in list(self.sockets.get(room_id, set())):
            if not ws.closed:
                asyncio.ensure_future(ws.send_json(frame))

    def new_room(self, kind: str, goal: str, participants: list, group_id: Optional[str] = None) -> dict:
        room_id = ("room-" if kind == "group" else "ask-") + secrets.token_hex(6)
        room = {"id": room_id, "kind": kind, "status": "open", "goal": goal, "participants": participants,
                "outcome": None, "turns_used": 0, "turn_budget": AGENT_ROOM_BUDGET if kind != "group" else None,
                "speaker": None, "turn_started_at": None, "group_id": group_id,
                "created_at": now_iso(), "transcript": []}
        self.doc["rooms"][room_id] = room
        self.save()
        self.emit(room_id, {"type": "room_opened", "room": self.public(room)})
        return room

    def add_message(self, room: dict, sender: str, kind: str, body: str, answer: Optional[str] = None) -> dict:
        seq = room["transcript"][-1]["seq"] + 1 if room["transcript"] else 1
        message = {"seq": seq, "sender": sender, "kind": kind, "body": body, "at": now_iso()}
        if answer is not None:
            message["answer"] = answer
        room["transcript"].append(message)
        self.save()
        self.emit(room["id"], {"type": "room_message", "message": message})
        return message

    async def speak(self, room: dict, slug: str, text: str, tool: Optional[tuple] = None,
                    ask_permission: bool = False) -> None:
        """One agent's turn in a room: its events stream with `agent_slug`, then its message lands."""
        speaker = f"agent:{slug}"
        started = now_iso()
        self.speaking.setdefault(room["id"], {})[speaker] = started
        self._note_speakers(room)
        self.emit(room["id"], {"type": "room_turn_started", "speaker": speaker, "turn_started_at": started})
        turn_id = "turn_" + secrets.token_hex(8)

        def sink(frame: dict) -> None:
            self.emit(room["id"], {**frame, "agent_slug": slug, "turn_id": turn_id, "timestamp": now_iso()})

        config = self.agents.get(slug)["config"]
        turn = scenarios.Turn(owner=slug, sink=sink, speed=self.agents.speed, decisions=self.agents.decisions,
                              turn_id=turn_id, policy=lambda tool, command: tool_policy(config, tool, command),
                              log=lambda **entry: self.agents.permission_log.record(slug, **entry))
        try:
            await turn.sleep(0.4)
            if tool:
                await turn.tool(tool[0], tool[1], duration=0.4)
            if ask_permission:
                await scenarios.s_permission(turn, "", {})
            await turn.say(text, size=10, pause=0.09)
            room["turns_used"] += 1
            self.add_message(room, speaker, "text", turn.response, answer=turn.response.strip())
        finally:
            self.agents.decisions.drop(turn.open_requests)
            self.speaking.get(room["id"], {}).pop(speaker, None)
            self._note_speakers(room)
            # The turn ends on screen right after its message lands; writing the record to disk comes after.
            self.emit(room["id"], {"type": "room_turn_ended", "speaker": speaker})
            self.save()

    def end(self, room: dict, note: Optional[str] = None) -> None:
        """Stops whatever runs in the room and closes it (once), saying why in the transcript when told."""
        task = self.tasks.get(room["id"])
        if task:
            task.cancel()
        if room["status"] != "closed":
            if note:
                self.add_message(room, "system:room", "system", note)
            self.close(room, "ended")

    def close(self, room: dict, outcome: str) -> None:
        room["status"], room["outcome"] = "closed", outcome
        self.speaking.pop(room["id"], None)
        room["speaker"], room["turn_started_at"] = None, None
        self.save()
        self.emit(room["id"], {"type": "room_closed", "room": self.public(room)})

    def refusal(self, asker: str, other: str) -> Optional[str]:
        """Why `asker` may not open a room with `other` now, or None. An agent whose document has no
        `inter_agent` group keeps the scripted demo's open door; once the group is there it is obeyed."""
        section = self.agents.get(asker)["config"].get("inter_agent")
        if not isinstance(section, dict):
            return None
        limits = inter_agent_limits(section)
        if section.get("enabled") is not True:
            return f"Agent-to-agent conversations are off for {asker}. Turn them on in its Permissions."
        allowed = {entry.strip() for entry in section.get("can_initiate_with") or [] if isinstance(entry, str)}
        if f"agent:{other}" not in allowed:
            return f"{asker} may not start a conversation with {other}. Tick {other} in {asker}’s Permissions."
        if self.agents.get(other)["status"] != "running":
            return f"{other} is not running, so it cannot be reached. Start it from the sidebar first."
        open_rooms = [room for room in self.doc["rooms"].values() if room["kind"] == "agent"
                      and room["status"] == "open" and room["participants"][0] == f"agent:{asker}"]
        if len(open_rooms) >= limits["max_concurrent_rooms"]:
            return (f"{asker} already has {len(open_rooms)} conversations open, its limit. "
                    "Raise Max concurrent rooms in its Permissions.")
        return None

    async def open_agent_room(self, asker: str, other: str, goal: str) -> dict:
        refused = self.refusal(asker, other)
        if refused:
            return {"error": refused}
        section = self.agents.get(asker)["config"].get("inter_agent")
        budget = inter_agent_limits(section if isinstance(section, dict) else {})["max_turns_per_room"]
        room = self.new_room("agent", goal, [f"agent:{asker}", f"agent:{other}"])
        self.tasks[room["id"]] = asyncio.current_task()
        try:
            names = self.agents.doc["agents"]
            who = [names.get(slug, {}).get("config", {}).get("name") or slug for slug in (asker, other)]
            self.add_message(room, "system:room", "system", f"{who[0]} opened this room to ask {who[1]}.")
            await self.speak(room, asker, f"Hi {who[1]}! {goal} The user would like about an hour and a half, "
                                          "ideally in the morning, and nothing that clashes with the school run.")
            if budget and room["turns_used"] >= budget:
                # The turn budget is spent before the other agent could answer.
                self.add_message(room, "system:room", "system", f"The turn budget of {budget} is spent.")
                self.close(room, "blocked")
                return {"error": f"The conversation ran out of turns ({budget}). Raise Max turns per room in "
                                 f"{asker}’s Permissions.", "room_id": room["id"]}
            await self.speak(room, other, "Looking now. I have read the shared calendar: Friday 10:00–11:30 is free "
                                          "for both of you, 12:00–13:00 is lunch with Sam, and everything after "
                                          "14:00 is taken by the garden delivery window.",
                             tool=("Read", {"file_path": "/home/user/calendar/shared.ics"}))
            await self.speak(room, asker, "Perfect — 10:00–11:30 it is. Could you hold that slot so nothing else "
                                          "lands on it before the user confirms?")
            await self.speak(room, other, "Done: the slot is held as “Garden work (tentative)”. I will release it "
                                          "on Thursday evening if nobody confirms.")
            summary = "Friday 10:00–11:30 is free and held as tentative."
            self.add_message(room, f"agent:{other}", "report", f"**Report:** {summary}")
            self.close(room, "answered")
            return {"summary": summary, "room_id": room["id"]}
        except asyncio.CancelledError:
            if room["status"] != "closed":
                self.close(room, "blocked")
            raise
        finally:
            self.tasks.pop(room["id"], None)

    async def group_reply(self, room: dict, text: str) -> None:
        members = [p.split(":", 1)[1] for p in room["participants"] if p.startswith("agent:")]
        reached, unmatched = group_reach(text, members)
        if not reached:
            names = ", ".join(f"@{m}" for m in unmatched)
            self.add_message(room, "system:room", "system", f"Nobody in this group answers to {names}, so nobody was woken.")
            return

        async def answer(slug: str, order: int) -> None:
            if slug not in self.agents.doc["agents"]:
                self.add_message(room, f"agent:{slug}", "silence", "")
                return
            agent = self.agents.doc["agents"][slug]
            name = agent["config"].get("name", slug)
            await asyncio.sleep(0.3 * order * self.agents.speed)
            await self.speak(room, slug, f"{name} here. On “{text[:60]}”: I’d start with the smallest next step, "
                                         "write down what done looks like, and check back with the others "
                                         "before anything irreversible happens.",
                             ask_permission="permission" in text.lower())

        await asyncio.gather(*(answer(slug, i) for i, slug in enumerate(reached)))

    def run(self, room_id: str, coroutine) -> None:
        async def wrapper():
            try:
                await coroutine
            except asyncio.CancelledError:
                pass
            finally:
                self.tasks.pop(room_id, None)
        self.tasks[room_id] = asyncio.ensure_future(wrapper())


def setup(app: web.Application) -> None:
    rooms = Rooms(app)
    app["rooms"] = rooms
    app["room_sockets_all"] = []
    r = app.router

    def group_of(request) -> dict:
        group_id = id_param(request, "id")
        group = rooms.doc["groups"].get(group_id)
        if group is None:
            raise Fail(404, f"No group '{group_id}'.")
        return group

    def read_members(body: dict, required: bool) -> Optional[list]:
        """Members come as slugs or as "agent:<slug>" member strings, and are kept as slugs. A group
        may be empty: it is made before its agents are chosen, and its last agent can be removed."""
        members = str_list(body, "members", required=required)
        if members is None:
            return None
        slugs = [m.split(":", 1)[1] if m.startswith("agent:") else m for m in members]
        if not all(SLUG.match(s) for s in slugs):
            raise Fail(422, "'members' must be a list of valid names.")
        unknown = [s for s in slugs if s not in rooms.agents.doc["agents"]]
        if unknown:
            raise Fail(422, f"Unknown agents: {', '.join(unknown)}.")
        return list(dict.fromkeys(slugs))

    async def list_conversations(request):
        ordered = sorted(rooms.doc["rooms"].values(), key=lambda room: room["created_at"], reverse=True)
        return json_response([rooms.public(room, with_busy=True) for room in ordered])

    async def get_conversation(request):
        return json_response(rooms.public(rooms.get(id_param(request, "id"))))

    async def terminate(request):
        room = rooms.get(id_param(request, "id"))
        body = await read_object(request, required=False)
        reason = field(body, "reason", str, default="") or "ended"
        rooms.end(room, f"Room ended: {reason}")
        return json_response({"ok": True})

    async def stop_turns(request):
        room = rooms.get(id_param(request, "id"))
        task = rooms.tasks.get(room["id"])
        speakers = list(rooms.speaking.get(room["id"], {}))
        if task:
            task.cancel()
            try:
                await task
            except asyncio.CancelledError:
                pass
        if speakers:
            names = ", ".join(rooms.agents.doc["agents"].get(s.split(":", 1)[1], {}).get("config", {}).get("name")
                              or s.split(":", 1)[1] for s in speakers)
            rooms.add_message(room, "system:room", "system", f"Stopped by you: {names} stopped mid-turn.")
        # A reply still waiting for its turn to begin counts as stopped too.
        return json_response({"stopped": len(speakers) or (1 if task else 0)})

    async def post_message(request):
        room = rooms.get(id_param(request, "id"))
        body = await read_object(request)
        text = field(body, "text", str, required=True).strip()
        if not text:
            raise Fail(422, "The message is empty.")
        if room["status"] == "closed":
            raise Fail(409, "This room has ended; start a new chat.")
        if room["kind"] != "group":
            raise Fail(409, "Only group rooms take messages from you.")
        if room["id"] in rooms.tasks:
            raise Fail(409, "The agents are still answering; wait or stop them first.")
        rooms.add_message(room, USER, "text", text)
        rooms.run(room["id"], rooms.group_reply(room, text))
        return json_response({"ok": True})

    async def list_groups(request):
        return json_response([rooms.doc["groups"][g] for g in rooms.doc["group_order"]])

    async def create_group(request):
        body = await read_object(request)
        name = field(body, "name", str, required=True).strip()
        members = read_members(body, required=True)
        if not name:
            raise Fail(422, "A group needs a name.")
        group = {"id": "grp-" + secrets.token_hex(6), "name": name, "members": members, "room_id": None}
        # A group is a place to talk from the start: its room comes with it.
        rooms.new_group_room(group)
        rooms.doc["groups"][group["id"]] = group
        rooms.doc["group_order"].append(group["id"])
        rooms.save()
        return json_response(group, 201)

    async def update_group(request):
        group = group_of(request)
        body = await read_object(request)
        name = field(body, "name", str)
        members = read_members(body, required=False)
        if name is not None and not name.strip():
            raise Fail(422, "A group needs a name.")
        if members is not None:
            group["members"] = members
            room = rooms.doc["rooms"].get(group["room_id"] or "")
            if room is not None and room["status"] != "closed":
                room["participants"] = [USER] + [f"agent:{m}" for m in members]
        if name is not None:
            group["name"] = name.strip()
        rooms.save()
        return json_response(group)

    async def new_chat(request):
        group = group_of(request)
        old = rooms.doc["rooms"].get(group["room_id"] or "")
        if old is not None:
            rooms.end(old)
        room = rooms.new_group_room(group)
        rooms.save()
        return json_response({"room": rooms.public(room)})

    async def delete_group(request):
        group = group_of(request)
        room = rooms.doc["rooms"].get(group["room_id"] or "")
        if room is not None:
            rooms.end(room)
        del rooms.doc["groups"][group["id"]]
        rooms.doc["group_order"].remove(group["id"])
        rooms.save()
        return json_response({"ok": True})

    async def stream(request):
        room_id = id_param(request, "id")
        room = rooms.get(room_id)
        ws = web.WebSocketResponse()
        await ws.prepare(request)
        rooms.sockets.setdefault(room_id, set()).add(ws)
        app["room_sockets_all"].append(ws)
        try:
            await ws.send_json({"type": "snapshot", "room": rooms.public(room), "transcript": room["transcript"]})
            async for _ in ws:
                pass  # the room socket only streams; what the user says goes over HTTP
        finally:
            rooms.sockets.get(room_id, set()).discard(ws)
            if ws in app["room_sockets_all"]:
                app["room_sockets_all"].remove(ws)
        return ws

    r.add_get("/conversations", list_conversations)
    r.add_get("/conversations/{id}", get_conversation)
    r.add_post("/conversations/{id}/terminate", terminate)
    r.add_post("/conversations/{id}/stop-turns", stop_turns)
    r.add_post("/conversations/{id}/messages", post_message)
    r.add_get("/conversations/{id}/stream", stream)
    r.add_get("/groups", list_groups)
    r.add_post("/groups", create_group)
    r.add_patch("/groups/{id}", update_group)
    r.add_post("/groups/{id}/new-chat", new_chat)
    r.add_delete("/groups/{id}", delete_group)
