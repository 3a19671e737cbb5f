"""Everything an agent's conversations column lists besides its desktop chats: conversations on
Telegram and WhatsApp (watched read-only), the sessions of its routines with their runs, the agent
rooms it took part in; plus when a five-field cron text runs next."""

from __future__ import annotations

import re
from datetime import datetime, timedelta, timezone
from typing import Optional
from zoneinfo import ZoneInfo, ZoneInfoNotFoundError

ROOM_SESSION_PREFIX = "room-"
CRON_SESSION_PREFIX = "cron-"
SEARCH_LIMIT = timedelta(days=400)
DAYS = {"sun": 0, "mon": 1, "tue": 2, "wed": 3, "thu": 4, "fri": 5, "sat": 6}


def _values(field: str, low: int, high: int, names: Optional[dict] = None) -> Optional[set]:
    """The values a cron field allows: "*", lists, ranges and steps; None for a field it cannot read."""
    out = set()
    for item in field.split(","):
        base, _, step_text = item.partition("/")
        step = int(step_text) if step_text.isdigit() and int(step_text) > 0 else (1 if not step_text else None)
        if step is None:
            return None

        def number(text: str) -> Optional[int]:
            if names and text.lower() in names:
                return names[text.lower()]
            return int(text) if text.isdigit() else None

        if base == "*":
            start, end = low, high
        elif "-" in base:
            a, b = (number(part) for part in base.split("-", 1))
            if a is None or b is None or a > b:
                return None
            start, end = a, b
        else:
            start = number(base)
            if start is None:
                return None
            end = high if step_text else start
        if start < low or end > high:
            return None
        out.update(range(start, end + 1, step))
    return out


def zone_of(name: Optional[str]) -> timezone | ZoneInfo:
    try:
        return ZoneInfo(name) if name else timezone.utc
    except (ZoneInfoNotFoundError, ValueError):
        return timezone.utc


def cron_next(schedule: Optional[str], zone: Optional[str], now: datetime) -> Optional[datetime]:
    """The next minute after `now` that the schedule names in its zone, or None (by hand, or unreadable)."""
    fields = (schedule or "").split()
    if len(fields) != 5:
        return None
    minutes, hours = _values(fields[0], 0, 59), _values(fields[1], 0, 23)
    doms, months = _values(fields[2], 1, 31), _values(fields[3], 1, 12)
    dows = _values(fields[4], 0, 7, DAYS)
    if None in (minutes, hours, doms, months, dows):
        return None
    dows = {d % 7 for d in dows}
    tz = zone_of(zone)
    at = now.astimezone(tz).replace(second=0, microsecond=0) + timedelta(minutes=1)
    end = at + SEARCH_LIMIT
    while at < end:
        if at.month in months and at.day in doms and (at.isoweekday() % 7) in dows and at.hour in hours:
            if at.minute in minutes:
                return at.astimezone(timezone.utc)
            at += timedelta(minutes=1)
        else:
            at = (at + timedelta(hours=1)).replace(minute=0)
    return None


def iso(moment: datetime) -> str:
    return moment.astimezone(timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")


def routine_rows(routines: list, now: datetime) -> list:
    """The routine list as the column reads it: without runs, with the next run worked out now."""
    rows = []
    for routine in routines:
        row = {k: v for k, v in routine.items() if k not in ("runs", "instruction", "deliver_to")}
        if routine.get("kind") == "once":
            row["next_run"] = routine.get("at") if routine.get("status") is None else None
        elif routine.get("enabled", True) and not routine.get("problem") and not routine.get("held"):
            upcoming = cron_next(routine.get("schedule"), routine.get("timezone"), now)
            row["next_run"] = iso(upcoming) if upcoming else None
        else:
            row["next_run"] = None
        rows.append(row)
    return rows


def cron_session_slug(routine: dict) -> str:
    return CRON_SESSION_PREFIX + re.sub(r"[^a-z0-9-]", "-", routine["name"].lower())


def session_rows(agents, rooms, routines: list, slug: str) -> list:
    """Every session of an agent: its live desktop chats, its channel conversations, its routines'
    sessions and the agent rooms it took part in."""
    agent = agents.get(slug)
    history = agents.history_of(slug)

    def last_at(conversation: Optional[str]) -> tuple[Optional[str], int]:
        log = history.get(conversation or "", [])
        return (log[-1]["created_at"] if log else None), len(log)

    out = []
    for row in agent["chats"].values():
        if not row["live"]:
            continue
        turn = agents.turns.get((slug, row["session_slug"]))
        stamp, count = last_at(row["conversation_id"])
        out.append({"slug": row["session_slug"], "display_name": row["title"], "contact_name": None,
                    "session_type": "chat", "channel": "desktop", "chat_type": "desktop",
                    "conversation_id": row["conversation_id"], "last_message_at": stamp, "message_count": count,
                    "unread": agent["unread"].get(row["session_slug"], 0),
                    "running": {"turn_id": turn.turn_id} if turn else None})
    for channel in agent.get("channels", []):
        stamp, count = last_at(channel["conversation_id"])
        out.append({**{k: channel[k] for k in ("slug", "display_name", "contact_name", "session_type", "channel",
                                              "chat_type", "conversation_id")},
                    "last_message_at": stamp, "message_count": count,
                    "unread": agent["unread"].get(channel["slug"], 0), "running": None})
    for routine in routines:
        conversation = routine.get("conversation_id")
        if not conversation:
            continue
        stamp, count = last_at(conversation)
        out.append({"slug": cron_session_slug(routine), "display_name": routine["name"], "contact_name": None,
                    "session_type": "cron", "channel": "cron", "chat_type": "cron", "conversation_id": conversation,
                    "last_message_at": stamp, "message_count": count, "unread": 0, "running": None})
    me = f"agent:{slug}"
    for room in rooms.doc["rooms"].values():
        if room["kind"] == "group" or me not in room["participants"]:
            continue
        transcript = room["transcript"]
        speaking = me in rooms.speaking.get(room["id"], {})
        out.append({"slug": ROOM_SESSION_PREFIX + room["id"], "display_name": room["goal"].split("\n")[0],
                    "contact_name": None, "session_type": "room", "channel": "room", "chat_type": "agent_room",
                    "conversation_id": None, "last_message_at": transcript[-1]["at"] if transcript else room["created_at"],
                    "message_count": len(transcript), "unread": 0,
                    "running": {"turn_id": "room-turn"} if speaking else None})
    return out
