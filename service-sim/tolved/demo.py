"""`--seed-demo`: a few agents with a short history, a group and a finished room, so the
interface has something to show on a fresh data folder. Does nothing when agents exist."""

from __future__ import annotations

from aiohttp import web

from .agents import now_iso, running_model

DEMO = [
    ("ada", "Ada", "🦉", "claude", [
        ("user", "Can you summarise my week?"),
        ("assistant", "Sure! Three meetings, one deadline on Friday and a free Thursday afternoon."),
    ]),
    ("bruno", "Bruno", "🐻", "codex", [
        ("user", "What’s left on the garden project?"),
        ("assistant", "Two things: order the seeds and fix the drip line on the east bed."),
    ]),
    ("cleo", "Cleo", "🐙", "gemini", []),
]


def seed(app: web.Application) -> None:
    agents, rooms = app["agents"], app["rooms"]
    if agents.doc["agents"]:
        return
    for slug, name, emoji, engine, lines in DEMO:
        agent = agents.create(slug, name, emoji, engine, {})
        agent["status"] = "running"
        conversation = agent["chats"]["main"]["conversation_id"]
        for role, text in lines:
            agents._append(slug, conversation, role, text, **({"tools": []} if role == "assistant" else {}))
        if lines:
            agent["completion_seq"] = 1
            agent["ran_models"] = [running_model(agent["config"])]
        agents.save()
        agents.save_history(slug)
    # A few finished reviews, so the learning review has today's figures and a recent list.
    for _ in range(4):
        app["learning"].note_turn("ada")
    # Bruno's file holds a setting the service ignores, so the settings show their error banner.
    bruno = agents.get("bruno")["config"]
    bruno["heartbeat"] = {"enabled": True, "interval_minutes": "often"}
    agents.save()
    group = {"id": "grp-demo00000001", "name": "Home team", "members": ["ada", "bruno"], "room_id": None}
    rooms.new_group_room(group)
    rooms.doc["groups"][group["id"]] = group
    rooms.doc["group_order"].append(group["id"])
    room = rooms.new_room("agent", "Find a free slot on Friday for the garden work", ["agent:ada", "agent:bruno"])
    rooms.add_message(room, "agent:ada", "text", "Bruno, when are you free on Friday?")
    rooms.add_message(room, "agent:bruno", "text", "Friday 10:00–11:30 works.", answer="Friday 10:00–11:30 works.")
    room.update({"status": "closed", "outcome": "answered", "turns_used": 2, "created_at": now_iso()})
    rooms.save()
