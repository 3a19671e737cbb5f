"""`--seed-demo`: a few agents with a short history, a group and a finished room, so the
interface has something to show on a fresh data folder. Does nothing when agents exist."""

from __future__ import annotations

import os
import secrets
from datetime import datetime, timedelta, timezone

from aiohttp import web

from .agents import new_conversation_id, now_iso, running_model
from .column import iso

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
    # Today's usage: Ada on the Claude plan, Bruno on his ChatGPT plan.
    for slug in ("ada", "ada", "bruno"):
        app["usage"].note_turn(slug)
    seed_skills(app["skills"], agents)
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
    seed_column(app, "ada")


# ---- the conversations column's sample data (for Ada) --------------------------------------------

GROUP_TURN = ("[Group messages since your last turn]\nPriya: The water butt is empty again\n"
              "Tom: I can fill it on Sunday\n[Current message — reply to this]\n"
              "Priya: @Ada can you remind everyone on Saturday morning?")


def _ago(**delta) -> str:
    return iso(datetime.now(timezone.utc) - timedelta(**delta))


def _log(agents, slug: str, lines: list) -> str:
    """A conversation of (role, text, age) lines; gives its id and the ids of its messages."""
    conversation = new_conversation_id()
    for role, text, age in lines:
        entry = agents._append(slug, conversation, role, text, **({"tools": []} if role == "assistant" else {}))
        entry["created_at"] = _ago(**age)
    return conversation


def _chat(agents, slug: str, agent: dict, session: str, title: str, lines: list, **flags) -> None:
    row = agents._chat_row("chat-" + secrets.token_hex(6), session, _log(agents, slug, lines))
    row.update({"title": title, "renamed": True, **flags})
    agent["chats"][row["id"]] = row


def seed_column(app: web.Application, slug: str) -> None:
    agents = app["agents"]
    agent = agents.get(slug)
    _chat(agents, slug, agent, "desk-1a2b3c4d5e6f", "Trip to Lisbon", [
        ("user", "Find me a quiet hotel near Alfama for three nights.", {"days": 1}),
        ("assistant", "Three options under €150 a night; the one on Rua da Regueira has the best reviews for quiet.",
         {"days": 1})])
    _chat(agents, slug, agent, "desk-2b3c4d5e6f7a", "Garden plans 2024", [
        ("user", "What did we plant last spring?", {"days": 40}),
        ("assistant", "Tomatoes, beans and two rows of carrots on the east bed.", {"days": 40})], archived=True)
    _chat(agents, slug, agent, "desk-3c4d5e6f7a8b", "Notes from March", [
        ("user", "Keep these notes for later.", {"days": 90}),
        ("assistant", "Saved — they stay in this chat.", {"days": 90})], live=False)
    earlier = _log(agents, slug, [("user", "Happy birthday!", {"days": 30}), ("assistant", "Thank you! 🎂", {"days": 30})])
    agent["channels"] = [
        {"slug": "tg-dm-4821", "display_name": "Telegram 4821", "contact_name": "Mum", "session_type": "chat",
         "channel": "telegram", "chat_type": "telegram_dm", "instances": [earlier],
         "conversation_id": _log(agents, slug, [
             ("user", "Did you remember to book the ferry?", {"hours": 3}),
             ("assistant", "Yes — Saturday 9:40 from the north pier, two adults. The tickets are in your inbox.",
              {"hours": 3})])},
        {"slug": "wa-group-allotment", "display_name": "Allotment neighbours", "contact_name": None,
         "session_type": "chat", "channel": "whatsapp", "chat_type": "whatsapp_group",
         "conversation_id": _log(agents, slug, [
             ("user", GROUP_TURN, {"minutes": 50}),
             ("assistant", "Will do — I’ll post a reminder here on Saturday at 9:00.", {"minutes": 49})])},
    ]
    agent["unread"]["tg-dm-4821"] = 1

    brief = new_conversation_id()
    runs = []
    for days, outcome, text in ((3, "reported", "Two meetings today and rain after 15:00 — take the bike in early."),
                                (2, "quiet", None),
                                (1, "reported", "A free morning; the seed order arrives between 10:00 and 12:00.")):
        started = datetime.now(timezone.utc) - timedelta(days=days, hours=2)
        message_id = None
        if text:
            entry = agents._append(slug, brief, "assistant", text, tools=[])
            entry["created_at"] = iso(started + timedelta(seconds=40))
            message_id = entry["message_id"]
        runs.append({"started_at": iso(started), "ended_at": iso(started + timedelta(seconds=40)), "duration_s": 40,
                     "conversation_id": brief, "message_id": message_id, "outcome": outcome})
    settings = app["agent_settings"](slug)
    base = {"source": "user", "kind": "cron", "at": None, "timezone": "UTC", "enabled": True, "held": False,
            "problem": None, "status": None, "waiting_for": None, "origin_label": None, "last_run_at": None,
            "recent": [], "runs": [], "deliver_to": None}
    settings["routines"] = [
        {**base, "name": "morning-brief", "schedule": "0 8 * * 1-5", "timezone": "Europe/Berlin",
         "description": "A short brief of the day ahead.", "conversation_id": brief, "runs": runs,
         "instruction": "Summarise today’s calendar, open tasks and the weather in three lines.",
         "deliver_to": "telegram", "recent": [r["outcome"] for r in runs], "last_run_at": runs[-1]["started_at"]},
        {**base, "name": "water-plants", "source": "agent", "origin_label": "Telegram", "schedule": "30 7 * * *",
         "description": "Remind me to water the tomatoes.", "deliver_to": "here",
         "instruction": "Remind the user to water the tomatoes.", "recent": ["reported"],
         "last_run_at": _ago(hours=5)},
        {**base, "name": "tax-reminder", "source": "agent", "kind": "once", "origin_label": "this chat",
         "schedule": None, "at": iso(datetime.now(timezone.utc) + timedelta(days=12)),
         "description": "Remind me to file the tax return.", "instruction": "Remind the user to file the tax return."},
        {**base, "name": "weekly-review", "schedule": "0 18 * * fri", "problem": "cron.yaml line 12: unknown field ‘shedule’",
         "description": "Review the week’s notes.", "recent": ["failed"], "last_run_at": _ago(days=6)},
    ]
    settings["turned_away"] = [
        {"key": "wa:+15550100", "kind": "person", "channel": "whatsapp", "name": "Sam", "subject": None,
         "last_seen": int(datetime.now(timezone.utc).timestamp()) - 3600, "last_sender": "Sam",
         "preview": "Hi, is this the right number for the allotment?", "can_allow": True},
        {"key": "wa:group:bookclub", "kind": "group", "channel": "whatsapp", "name": None, "subject": "Book club",
         "last_seen": int(datetime.now(timezone.utc).timestamp()) - 7200, "last_sender": "Priya",
         "preview": "Who has the next book?", "can_allow": True},
        {"key": "tg:99123", "kind": "person", "channel": "telegram", "name": "stranger_bot", "subject": None,
         "last_seen": int(datetime.now(timezone.utc).timestamp()) - 86400 * 2, "last_sender": "stranger_bot",
         "preview": "Win a prize!", "can_allow": False},
    ]
    app["save_agent_settings"](slug)
    agents.save()
    agents.save_history(slug)


def seed_skills(skills, agents) -> None:
    """Ada's own skills in every state the review card shows."""
    def learned(name: str, *lessons: str) -> None:
        for lesson in lessons:
            skills.learn("ada", name, lesson)
            pending = skills.sync("ada")["skills"][name]["pending"]
            skills.approve("ada", name, pending["id"])

    learned("weekly-review", "Start with the calendar, then the open tasks.", "Group the tasks by project.")
    skills.learn("ada", "weekly-review", "Mention the deadlines of the coming week first.")
    learned("inbox-triage", "Archive newsletters older than a week.", "Flag mail from family.")
    skills.lock("ada", "inbox-triage", True)
    learned("packing-list", "Pack the charger first.")
    skills.learn("ada", "packing-list", "Add the passport for trips abroad.")
    skills.restore("ada", "packing-list", 1)
    learned("summarize", "Keep summaries to five bullet points.")
    learned("old-drafts", "Keep drafts for a month.")
    skills.archive("ada", "old-drafts")
    directory = agents.get("ada")["directory"]
    # Changed by hand while locked, a folder added by hand with another name inside, and an
    # old-style skill of the same name as a new one.
    with open(os.path.join(directory, "workspace", "skills", "inbox-triage", "SKILL.md"), "a", encoding="utf-8") as f:
        f.write("- Edited by hand: never archive anything from the bank.\n")
    travel = os.path.join(directory, "workspace", "skills", "travel-planning")
    os.makedirs(travel, exist_ok=True)
    with open(os.path.join(travel, "SKILL.md"), "w", encoding="utf-8") as f:
        f.write("---\nname: trip-planner\ndescription: Plan trips with trains first.\n---\n\n# Trips\n\n- Trains before planes.\n")
    os.makedirs(os.path.join(directory, "skills"), exist_ok=True)
    with open(os.path.join(directory, "skills", "weekly-review"), "w", encoding="utf-8") as f:
        f.write("An old-style skill file.\n")
    skills.sync("ada")
    for session, message in (("main", "Run the weekly-review please"), ("main", "weekly-review again"),
                             ("desk-0000000000a1", "Use weekly-review for last week")):
        skills.note_use("ada", session, message)
