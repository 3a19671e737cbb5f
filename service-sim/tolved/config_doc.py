"""An agent's configuration document: which members the service understands and what values
they may hold, the settings it ignores, and what a save changes for the running agent.

Members the service does not know are kept as they are. A value the service cannot use is
refused when a save tries to set it (422 with a `detail` naming the member); a value that is
already in the document (an edit of the file by hand) is ignored instead and listed among the
configuration errors, so one bad line never locks the user out of every other setting."""

from __future__ import annotations

import copy
import json
import re
from dataclasses import dataclass
from typing import Any, Callable, Iterator, Optional
from zoneinfo import ZoneInfo

from .http import Fail
from .permission_log import INTER_AGENT_LIMITS

RUNTIMES = ("claude", "codex", "gemini", "openrouter")
EFFORT_LEVELS = ("low", "medium", "high", "xhigh", "max")
FLAG_TEXTS = ("true", "false", "1", "0", "yes", "no", "on", "off")
MAX_CAP_USD = 1000
SECTIONS = ("heartbeat", "dream", "schedules", "learning", "claude", "openrouter", "codex", "gemini", "lcm",
            "continuity", "workspace", "main_human", "busy_mode", "personality", "telegram", "tools", "tts", "stt",
            "progress_updates", "inter_agent", "google")
BUSY_MODES = ("steer", "interrupt", "queue")

_TIME = r"([01]?\d|2[0-3]):[0-5]\d"
_WINDOW = re.compile(rf"^\s*{_TIME}-{_TIME}\s*$")
_CRON_FIELD = r"[0-9*/,-]+"
_SCHEDULE = re.compile(rf"^\s*{_CRON_FIELD}(\s+{_CRON_FIELD}){{4}}\s*$")

Check = Callable[[Any], bool]


def _is_number(value: Any) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def flag(value: Any) -> bool:
    return isinstance(value, bool) or (isinstance(value, str) and value.strip().lower() in FLAG_TEXTS)


def text(value: Any) -> bool:
    return isinstance(value, str)


def non_empty_text(value: Any) -> bool:
    return isinstance(value, str) and value.strip() != ""


def one_of(*choices: Any) -> Check:
    # Compared with their type, so 0 does not pass for false nor true for 1.
    return lambda value: any(type(value) is type(choice) and value == choice for choice in choices)


def whole(low: int, high: Optional[int] = None, *, text_allowed: bool = False) -> Check:
    def check(value: Any) -> bool:
        if text_allowed and isinstance(value, str) and value.strip().isdigit():
            value = int(value.strip())
        if not (_is_number(value) and float(value).is_integer()):
            return False
        return value >= low and (high is None or value <= high)
    return check


def amount(low: float, high: float, *, low_included: bool) -> Check:
    def check(value: Any) -> bool:
        if not _is_number(value):
            return False
        return (value >= low if low_included else value > low) and value <= high
    return check


_CHAT_ID = re.compile(r"^\s*-?[0-9]{1,16}\s*$")


def chat_id(value: Any) -> bool:
    """A Telegram chat id: a whole number, or text holding one."""
    if _is_number(value):
        return float(value).is_integer()
    return isinstance(value, str) and bool(_CHAT_ID.match(value))


def chat_ids(value: Any) -> bool:
    """A list of chat ids, or the same as comma-separated text."""
    if isinstance(value, str):
        return value.strip() == "" or all(chat_id(part) for part in value.split(","))
    return isinstance(value, list) and all(chat_id(item) for item in value)


_TOOL_RULE = re.compile(r"^[A-Za-z0-9_.*-]+(\([^()\n]*(\([^()\n]*\)[^()\n]*)*\))?$")


def tool_rules(value: Any) -> bool:
    """Tool names, each optionally with a pattern in brackets: Bash(git *), WebFetch, mcp__github__*."""
    return isinstance(value, list) and all(
        isinstance(rule, str) and bool(_TOOL_RULE.match(rule.strip())) and not re.search(r"\(\s*\)$", rule.strip())
        for rule in value)


def texts(value: Any) -> bool:
    return isinstance(value, list) and all(isinstance(item, str) for item in value)


def team(value: Any) -> bool:
    """People, each a name and the keys their chats arrive with."""
    return isinstance(value, list) and all(
        isinstance(person, dict) and isinstance(person.get("name", ""), str) and texts(person.get("keys", []))
        for person in value)


def time_zone(value: Any) -> bool:
    if not isinstance(value, str) or not value or ".." in value or value.startswith("/"):
        return False
    try:
        ZoneInfo(value)
    except (ValueError, KeyError, OSError):
        return False
    return True


@dataclass(frozen=True)
class Rule:
    path: str
    check: Check
    expected: str
    #: The agent cannot start while this member holds a value it cannot use.
    blocks_start: bool = False
    #: A change only takes effect after the agent restarts.
    restart: bool = False


RULES = [
    Rule("engine", one_of(*RUNTIMES), "one of " + ", ".join(RUNTIMES), blocks_start=True, restart=True),
    Rule("name", non_empty_text, "a name that is not empty"),
    Rule("emoji", text, "an emoji"),
    Rule("hidden", flag, "true or false"),
    Rule("enabled", flag, "true or false"),
    Rule("heartbeat.enabled", flag, "true or false"),
    Rule("heartbeat.interval_minutes", whole(1, 1440, text_allowed=True), "a whole number of minutes from 1 to 1440"),
    Rule("heartbeat.active_hours", lambda v: isinstance(v, str) and bool(_WINDOW.match(v)),
         "a window of two times such as 08:00-22:00"),
    Rule("heartbeat.timezone", time_zone, "a time zone such as Europe/Paris"),
    Rule("heartbeat.instructions", lambda v: isinstance(v, str) and len(v) <= 4000, "text of at most 4000 characters"),
    Rule("heartbeat.max_budget_usd", amount(0, MAX_CAP_USD, low_included=False),
         f"an amount above $0 and at most ${MAX_CAP_USD}"),
    Rule("dream.enabled", flag, "true or false"),
    Rule("dream.schedule", lambda v: isinstance(v, str) and bool(_SCHEDULE.match(v)),
         "a five-field schedule such as 30 2 * * *"),
    Rule("dream.timezone", time_zone, "a time zone such as Europe/Paris"),
    Rule("dream.delivery", one_of("telegram", "none"), "telegram or none"),
    Rule("dream.self_edit", flag, "true or false"),
    Rule("dream.dry_run", flag, "true or false"),
    Rule("dream.model", text, "a model name"),
    Rule("dream.escalation_model", text, "a model name"),
    Rule("schedules.enabled", flag, "true or false"),
    Rule("schedules.other_chats", one_of("one_shot", "off", False), "one_shot or off"),
    Rule("learned_skills.mode", one_of("ask", "auto", "off"), "ask, auto or off"),
    Rule("learning.enabled", flag, "true or false"),
    Rule("learning.max_reviews_per_day", whole(0, 12), "a whole number from 0 to 12"),
    Rule("learning.daily_budget_usd", amount(0, MAX_CAP_USD, low_included=True),
         f"an amount from $0 to ${MAX_CAP_USD}"),
    Rule("claude.model", non_empty_text, "a model name"),
    Rule("claude.subagent_model", non_empty_text, "a model name"),
    Rule("claude.effort", one_of(*EFFORT_LEVELS), "one of " + ", ".join(EFFORT_LEVELS)),
    Rule("claude.limit_fallback_mode", one_of("off", "ask", "auto"), "off, ask or auto"),
    Rule("claude.provider", one_of("subscription", "api_key", "openrouter"), "subscription, api_key or openrouter"),
    Rule("claude.max_budget_usd", amount(0, MAX_CAP_USD, low_included=False),
         f"an amount above $0 and at most ${MAX_CAP_USD}"),
    *(Rule(f"openrouter.{role}", non_empty_text, "a model id such as provider/model")
      for role in ("model", "summary_model", "fast_model", "subagent_model")),
    Rule("openrouter.effort", one_of(*EFFORT_LEVELS), "one of " + ", ".join(EFFORT_LEVELS)),
    Rule("openrouter.max_output_tokens", whole(1), "a whole number of tokens above 0"),
    Rule("codex.model", non_empty_text, "a model name"),
    Rule("codex.effort", one_of(*EFFORT_LEVELS), "one of " + ", ".join(EFFORT_LEVELS)),
    Rule("gemini.model", non_empty_text, "a model name"),
    Rule("gemini.effort", one_of(*EFFORT_LEVELS), "one of " + ", ".join(EFFORT_LEVELS)),
    Rule("gemini.context_window", whole(1), "a whole number of tokens above 0", restart=True),
    Rule("lcm.evidence_enabled", flag, "true or false"),
    Rule("lcm.summary_provider", non_empty_text, "agent or a provider name", restart=True),
    Rule("continuity.enabled", flag, "true or false"),
    Rule("workspace.autocommit", flag, "true or false", restart=True),
    Rule("telegram.enabled", flag, "true or false", restart=True),
    Rule("telegram.token", text, "text", restart=True),
    Rule("telegram.main_chat_id", lambda v: v == "" or chat_id(v), "a Telegram chat id such as 123456789",
         restart=True),
    *(Rule(f"telegram.{name}", chat_ids, "a list of Telegram ids such as [123456789]")
      for name in ("allowed_user_ids", "allowed_chat_ids", "listen_only_chat_ids")),
    Rule("telegram.narrate_tools", flag, "true or false"),
    Rule("telegram.presence", flag, "true or false"),
    Rule("progress_updates.enabled", flag, "true or false"),
    *(Rule(f"busy_mode.{channel}", one_of(*BUSY_MODES), "steer, interrupt or queue")
      for channel in ("desktop", "telegram", "whatsapp")),
    Rule("tts.enabled", flag, "true or false"),
    Rule("tts.voice_id", text, "a voice id"),
    Rule("tts.elevenlabs_api_key", text, "text"),
    Rule("stt.enabled", flag, "true or false"),
    Rule("stt.gemini_api_key", text, "text"),
    Rule("google.enabled", flag, "true or false"),
    Rule("google.services", texts, "a list of Google service ids such as [\"gmail\", \"calendar\"]"),
    Rule("team", team, "a list of people, each with a name and a list of keys"),
    Rule("claude.allowed_tools", tool_rules, "a list of tool rules such as Bash(git *)"),
    Rule("claude.disallowed_tools", tool_rules, "a list of tool rules such as Bash(git *)"),
    *(Rule(f"inter_agent.{name}", flag, "true or false")
      for name in ("enabled", "allow_file_share", "notify_telegram_on_close")),
    Rule("inter_agent.can_initiate_with", texts, "a list of agent addresses such as agent:ada"),
    *(Rule(f"inter_agent.{name}", whole(low), f"a whole number from {low} up")
      for name, (_default, low) in INTER_AGENT_LIMITS.items()),
]
RESTART_PATHS = {rule.path for rule in RULES if rule.restart}

_MISSING = object()


def get_path(doc: Any, path: str) -> Any:
    value = doc
    for key in path.split("."):
        if not isinstance(value, dict) or key not in value:
            return _MISSING
        value = value[key]
    return value


def remove_path(doc: dict, path: str) -> None:
    keys = path.split(".")
    holder: Any = doc
    for key in keys[:-1]:
        holder = holder.get(key) if isinstance(holder, dict) else None
    if isinstance(holder, dict):
        holder.pop(keys[-1], None)


@dataclass(frozen=True)
class Problem:
    field: str
    value: Any
    expected: str
    blocks_start: bool

    @property
    def detail(self) -> str:
        return f"{self.field} must be {self.expected}; {json.dumps(self.value, ensure_ascii=False)} was given."

    def as_error(self) -> dict:
        effect = ("The agent cannot start until it is fixed." if self.blocks_start
                  else "The default is used instead.")
        return {"field": self.field, "reason": f"It must be {self.expected}, not "
                f"{json.dumps(self.value, ensure_ascii=False)}", "effect": effect, "blocks_start": self.blocks_start}


def problems(doc: dict) -> Iterator[Problem]:
    """Every member the service cannot use. A null member means "unset" and is always accepted."""
    for section in SECTIONS:
        value = doc.get(section, _MISSING)
        if value is not _MISSING and value is not None and not isinstance(value, dict):
            yield Problem(section, value, "a group of settings", False)
    for rule in RULES:
        value = get_path(doc, rule.path)
        if value is _MISSING or value is None:
            continue
        if not rule.check(value):
            yield Problem(rule.path, value, rule.expected, rule.blocks_start)


def config_errors(doc: dict) -> list[dict]:
    return [problem.as_error() for problem in problems(doc)]


def changed_paths(before: Any, after: Any, prefix: str = "") -> list[str]:
    """Dotted paths of the leaves that differ; objects on both sides are compared member by member."""
    def group(value: Any) -> Optional[dict]:
        return {} if value is _MISSING else value if isinstance(value, dict) else None

    old, new = group(before), group(after)
    if old is not None and new is not None and (old or new):
        out: list[str] = []
        for key in sorted(set(old) | set(new), key=str):
            out += changed_paths(old.get(key, _MISSING), new.get(key, _MISSING), f"{prefix}{key}.")
        return out
    return [] if before == after else [prefix[:-1]]


@dataclass
class Write:
    doc: dict
    changes: list[str]
    description: Optional[str]


def read_write(body: Any, before: dict) -> Write:
    """The document a PUT asks for, checked against what is stored now. Raises `Fail` on refusal."""
    if not isinstance(body, dict):
        raise Fail(422, "The configuration must be a JSON object.")
    wrapped = isinstance(body.get("config"), dict) and any(
        key in body for key in ("description", "remove", "summary_provider_choice"))
    doc = copy.deepcopy(body["config"] if wrapped else body)
    description = None
    if wrapped:
        description = body.get("description")
        if description is not None and not isinstance(description, str):
            raise Fail(422, "description must be text.")
        choice = body.get("summary_provider_choice")
        if choice not in (None, "follow", "keep"):
            raise Fail(422, "summary_provider_choice must be follow or keep.")
        remove = body.get("remove", [])
        if not isinstance(remove, list) or not all(isinstance(p, str) and p for p in remove):
            raise Fail(422, "remove must be a list of dotted member paths.")
        for path in remove:
            remove_path(doc, path)
    refused = [p for p in problems(doc) if get_path(before, p.field) != p.value]
    if refused:
        raise Fail(422, refused[0].detail)
    return Write(doc, changed_paths(before, doc), description)


def change_texts(paths: list[str]) -> list[str]:
    def needs_restart(path: str) -> bool:
        return any(path == p or path.startswith(p + ".") for p in RESTART_PATHS)
    return [f"{path} updated" + (" (requires restart)" if needs_restart(path) else "") for path in paths]


def reload_answer(doc: dict, changes: list[str], running: bool) -> dict:
    """What the running agent made of a save: reloaded with the changes, or a failed reload when a
    setting it cannot start with is still in the document."""
    if not running or not changes:
        return {"reloaded": None, "reload_failed": False, "reload_blocked_by": []}
    blocking = [p.field for p in problems(doc) if p.blocks_start]
    if blocking:
        return {"reloaded": None, "reload_failed": True, "reload_blocked_by": blocking}
    return {"reloaded": {"changes": change_texts(changes)}, "reload_failed": False, "reload_blocked_by": []}
