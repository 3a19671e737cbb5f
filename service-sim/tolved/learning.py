"""The learning review: after a chat goes quiet the agent looks back at it for corrections and
preferences worth keeping. The stand-in counts a quick check for every finished turn, runs a review
for every second one while today's limit allows, and keeps today's figures and the recent reviews
in one `learning-<slug>` document per agent."""

from __future__ import annotations

from datetime import date
from typing import Any, Callable

from . import config_doc
from .agents import Agents, now_iso
from .store import Store

DEFAULT_REVIEWS_PER_DAY = 6
DEFAULT_DAILY_BUDGET_USD = 0.5
RECENT_LIMIT = 8
METERED_MODES = ("api_key", "openrouter")

# Outcomes the stand-in's reviews take in turn, so every wording of the recent list shows up.
OUTCOMES = [
    {"outcome": "applied", "applied": 1, "proposals": 0, "reason": None},
    {"outcome": "nothing", "applied": 0, "proposals": 0, "reason": None},
    {"outcome": "applied", "applied": 0, "proposals": 2, "reason": None},
    {"outcome": "review", "applied": 0, "proposals": 1, "reason": None},
]


def _flag(value: Any) -> bool:
    return value is True or (isinstance(value, str) and value.strip().lower() in ("true", "1", "yes", "on"))


class LearningReviews:
    def __init__(self, store: Store, agents: Agents, auth_mode: Callable[[], str],
                 today: Callable[[], str] = lambda: date.today().isoformat()) -> None:
        self.store = store
        self.agents = agents
        self.auth_mode = auth_mode
        self.today = today
        agents.on_turn_end.append(self.note_turn)
        agents.on_delete.append(lambda slug: self.store.delete(f"learning-{slug}"))

    def _day(self, slug: str) -> dict:
        doc = self.store.load(f"learning-{slug}", dict)
        if doc.get("day") != self.today():
            doc.update({"day": self.today(), "reviews": 0, "triage": 0, "input_tokens": 0, "output_tokens": 0,
                        "cost_usd": 0.0})
        doc.setdefault("recent", [])
        return doc

    def _settings(self, slug: str) -> dict:
        learning = self.agents.get(slug)["config"].get("learning")
        learning = learning if isinstance(learning, dict) else {}
        valid = {p.field for p in config_doc.problems({"learning": learning})}

        def member(name: str, default: Any) -> Any:
            value = learning.get(name)
            return default if value is None or f"learning.{name}" in valid else value

        metered = self.auth_mode() in METERED_MODES
        explicit = member("enabled", None)
        return {
            "metered": metered,
            "mode": "auto" if explicit is None else "set",
            "enabled": (not metered) if explicit is None else _flag(explicit),
            "cap": member("max_reviews_per_day", DEFAULT_REVIEWS_PER_DAY),
            "budget": member("daily_budget_usd", DEFAULT_DAILY_BUDGET_USD),
        }

    def record(self, slug: str) -> dict:
        settings, day = self._settings(slug), self._day(slug)
        capped = day["reviews"] >= settings["cap"] or (settings["metered"] and day["cost_usd"] >= settings["budget"])
        answer = {
            "enabled": settings["enabled"],
            "mode": settings["mode"],
            "daily_budget_usd": settings["budget"],
            "today": {"reviews_cap": settings["cap"], "reviews": day["reviews"], "triage": day["triage"],
                      "input_tokens": day["input_tokens"], "output_tokens": day["output_tokens"],
                      "metered": settings["metered"], "cost_usd": round(day["cost_usd"], 4), "capped": capped},
            "recent": day["recent"],
        }
        if settings["mode"] == "auto":
            answer["why"] = ("On because replies run on your Claude plan, so reviews cost nothing extra."
                             if settings["enabled"] else
                             "Off because replies are billed per use. Turn it on to review anyway.")
        return answer

    def note_turn(self, slug: str) -> None:
        if slug not in self.agents.doc["agents"]:
            return
        settings, day = self._settings(slug), self._day(slug)
        if not settings["enabled"]:
            return
        day["triage"] += 1
        day["input_tokens"] += 600
        day["output_tokens"] += 80
        if day["triage"] % 2 == 0:
            capped = day["reviews"] >= settings["cap"] or (
                settings["metered"] and day["cost_usd"] >= settings["budget"])
            if capped:
                entry = {"outcome": "capped", "applied": 0, "proposals": 0, "reason": "daily limit reached"}
            else:
                entry = dict(OUTCOMES[day["reviews"] % len(OUTCOMES)])
                day["reviews"] += 1
                day["input_tokens"] += 2400
                day["output_tokens"] += 350
                if settings["metered"]:
                    day["cost_usd"] += 0.012
            day["recent"] = [{"ts": now_iso(), "title": "Main chat", "session_slug": "main", **entry},
                             *day["recent"]][:RECENT_LIMIT]
        self.store.save(f"learning-{slug}", day)
