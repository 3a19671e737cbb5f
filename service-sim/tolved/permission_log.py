"""Each agent's answers about its tools, newest first: what a person allowed or denied, what an
earlier Allow in this chat let through, what a setting blocked, and changes of the permission mode.
Kept in one `permission-log-<slug>` document per agent."""

from __future__ import annotations

import fnmatch
import secrets
from typing import Optional

from .http import Fail
from .store import Store

FULL_MODES = ("bypassPermissions", "auto", "dontAsk")
MODE_LABELS = {"plan": "Plan", "default": "Ask first", "acceptEdits": "Auto-edit", "bypassPermissions": "Full Permissions"}
SHOWS = ("all", "people", "denied")
MAX_PAGE = 200


def _rule_matches(rule: str, tool: str, command: str) -> bool:
    rule = rule.strip()
    if "(" not in rule:
        return fnmatch.fnmatchcase(tool, rule)
    name, pattern = rule.split("(", 1)
    return fnmatch.fnmatchcase(tool, name) and fnmatch.fnmatchcase(command, pattern[:-1])


def tool_policy(config: dict, tool: str, command: str) -> Optional[str]:
    """What the agent's settings decide for a tool call before anyone is asked: "deny" (a rule or the
    plan mode forbids it), "allow" (a rule or the mode lets it through), or None (ask a person)."""
    claude = config.get("claude") if isinstance(config.get("claude"), dict) else {}
    rules = lambda key: [r for r in (claude.get(key) or []) if isinstance(r, str)]
    if any(_rule_matches(rule, tool, command) for rule in rules("disallowed_tools")):
        return "deny"
    mode = config.get("permission_mode", "default")
    if mode == "plan":
        return "deny"
    if mode in FULL_MODES or any(_rule_matches(rule, tool, command) for rule in rules("allowed_tools")):
        return "allow"
    return None


INTER_AGENT_LIMITS = {"max_concurrent_rooms": (5, 1), "max_spawns_per_turn": (5, 1), "max_room_chain": (1, 0),
                      "max_share_bytes": (26214400, 1), "max_turns_per_room": (12, 0), "room_timeout_s": (1200, 0),
                      "turn_timeout_s": (3600, 0), "job_timeout_s": (7200, 0), "job_max_budget_usd": (10, 0)}


def inter_agent_limits(section: dict) -> dict:
    """The agent-to-agent limits in force: a missing, non-numeric or too small value takes its default."""
    limits = {}
    for name, (default, low) in INTER_AGENT_LIMITS.items():
        value = section.get(name)
        ok = isinstance(value, (int, float)) and not isinstance(value, bool) and value == value and value >= low
        limits[name] = int(value) if ok else default
    return limits


class PermissionLog:
    def __init__(self, store: Store, now) -> None:
        self.store = store
        self.now = now
        self.logs: dict[str, list] = {}

    def of(self, slug: str) -> list:
        if slug not in self.logs:
            self.logs[slug] = self.store.load(f"permission-log-{slug}", list)
        return self.logs[slug]

    def record(self, slug: str, **entry) -> str:
        decision_id = "pd-" + secrets.token_hex(6)
        self.of(slug).insert(0, {"id": decision_id, "at": self.now(), "surface": "app", "who_name": None, **entry})
        self.store.save(f"permission-log-{slug}", self.logs[slug])
        return decision_id

    def mode_changed(self, slug: str, before: str, after: str) -> None:
        summary = f"{MODE_LABELS.get(before, before)} → {MODE_LABELS.get(after, after)}"
        self.record(slug, tool="permission_mode", summary=summary, decision="allow", basis="mode_change")

    def forget(self, slug: str) -> None:
        self.logs.pop(slug, None)
        self.store.delete(f"permission-log-{slug}")

    def page(self, slug: str, limit: int, cursor: Optional[str], show: str) -> dict:
        if show not in SHOWS:
            raise Fail(422, f"show must be one of {', '.join(SHOWS)}.")
        if not 1 <= limit <= MAX_PAGE:
            raise Fail(422, f"limit must be from 1 to {MAX_PAGE}.")
        entries = self.of(slug)
        if show == "people":
            entries = [e for e in entries if e.get("basis") in ("person", "mode_change")]
        elif show == "denied":
            entries = [e for e in entries if e.get("decision") == "deny"]
        start = 0
        if cursor:
            at = next((i for i, e in enumerate(entries) if e["id"] == cursor), None)
            if at is None:
                raise Fail(422, "That cursor does not belong to this list; start again from the first page.")
            start = at + 1
        chunk = entries[start:start + limit]
        more = start + limit < len(entries)
        return {"decisions": chunk, "next": chunk[-1]["id"] if more and chunk else None}
