"""Rooms (agents talking to each other, or the user with a group of agents), groups, and the
room socket that streams a room's transcript and the turns in flight."""

from __future__ import annotations

import asyncio
import re
import secrets
from typing import Optional

from aiohttp import web

from . import scenarios
from .agents import now_iso
from .http import SLUG, Fail, field, id_param, json_response, read_object, str_list

USER = "user:You"
PUBLIC = ("id", "kind", "status", "goal", "participants", "outcome", "turns_used", "speaker", "turn_started_at",
          "group_id", "created_at")


class Rooms:
    def __init__(self, app: web.Application) -> None:
        self.store = app["store"]
        self.agents = app["agents"]
        self.doc = self.store.load("rooms", lambda: {"rooms": {}, "groups": {}, "group_order": []})
        self.sockets: dict[str, set] = {}
        self.tasks: dict[str, asyncio.Task] = {}
        # A room turn never survives a restart; rooms left speaking are settled on load.
        for room in self.doc["rooms"].values():
            room["speaker"], room["turn_started_at"] = None, None
        self.agents.open_room = self.open_agent_room
        self.agents.speaking_in_room = self.is_speaking

    def is_speaking(self, slug: str) -> bool:
        speaker = f"agent:{slug}"
        return any(room.get("speaker") == speaker for room in self.doc["rooms"].values())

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
                "outcome": None, "turns_used": 0, "speaker": None, "turn_started_at": None, "group_id": group_id,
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
        room["speaker"], room["turn_started_at"] = speaker, now_iso()
        self.emit(room["id"], {"type": "room_turn_started", "speaker": speaker, "turn_started_at": room["turn_started_at"]})
        turn_id = "turn_" + secrets.token_hex(8)

        def sink(frame: dict) -> None:
            self.emit(room["id"], {**frame, "agent_slug": slug, "turn_id": turn_id, "timestamp": now_iso()})

        turn = scenarios.Turn(owner=slug, sink=sink, speed=self.agents.speed, decisions=self.agents.decisions,
                              turn_id=turn_id)
        try:
            await turn.sleep(0.4)
            if tool:
                await turn.tool(tool[0], tool[1], duration=0.4)
            if ask_permission:
                await scenarios.s_permission(turn, "", {})
            await turn.say(text, size=12, pause=0.04)
            room["turns_used"] += 1
            self.add_message(room, speaker, "text", turn.response, answer=turn.response.strip())
        finally:
            self.agents.decisions.drop(turn.open_requests)
            room["speaker"], room["turn_started_at"] = None, None
            self.save()
            self.emit(room["id"], {"type": "room_turn_ended", "speaker": speaker})

    def close(self, room: dict, outcome: str) -> None:
        room["status"], room["outcome"] = "closed", outcome
        room["speaker"], room["turn_started_at"] = None, None
        self.save()
        self.emit(room["id"], {"type": "room_closed", "room": self.public(room)})

    async def open_agent_room(self, asker: str, other: str, goal: str) -> dict:
        room = self.new_room("agent", goal, [f"agent:{asker}", f"agent:{other}"])
        self.tasks[room["id"]] = asyncio.current_task()
        try:
            self.add_message(room, "system:room", "system", f"{asker} opened this room to ask {other}.")
            await self.speak(room, asker, f"Hi {other}! {goal}")
            await self.speak(room, other, "Looking now. Friday 10:00–11:30 is free for both of you; "
                                          "everything after 14:00 is taken.",
                             tool=("Read", {"file_path": "/home/user/calendar/shared.ics"}))
            summary = "Friday 10:00–11:30 is free."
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
        mentioned = [m for m in re.findall(r"@([a-z0-9-]+)", text) if m in members]
        for slug in mentioned or members:
            if slug not in self.agents.doc["agents"]:
                self.add_message(room, f"agent:{slug}", "silence", "")
                continue
            name = self.agents.doc["agents"][slug]["config"].get("name", slug)
            await self.speak(room, slug, f"{name} here — on “{text[:60]}”: I’d start with the smallest next step.",
                             ask_permission="permission" in text.lower())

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
        task = rooms.tasks.get(room["id"])
        if task:
            task.cancel()
        if room["status"] != "closed":
            rooms.add_message(room, "system:room", "system", f"Room ended: {reason}")
            rooms.close(room, "ended")
        return json_response({"ok": True})

    async def stop_turns(request):
        room = rooms.get(id_param(request, "id"))
        task = rooms.tasks.get(room["id"])
        if task:
            task.cancel()
        return json_response({"stopped": 1 if task else 0})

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
        room = rooms.new_group_room(group)
        rooms.save()
        return json_response({"room": rooms.public(room)})

    async def delete_group(request):
        group = group_of(request)
        room = rooms.doc["rooms"].get(group["room_id"] or "")
        if room is not None:
            task = rooms.tasks.get(room["id"])
            if task:
                task.cancel()
            if room["status"] != "closed":
                rooms.close(room, "ended")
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
