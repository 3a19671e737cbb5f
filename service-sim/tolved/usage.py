"""What each agent's turns used and cost. Every finished turn is recorded with how it was billed at
that moment, from the agent's runtime and the installation's Claude access:

- Claude on the subscription: tokens, no cost ($0.00, cost reported);
- Claude on an API key: metered per token;
- Claude through OpenRouter (or the OpenRouter runtime): an estimate from the model catalogue at
  once, and OpenRouter's own bill for the call a while later (`BILL_DELAY_S`, scaled by the
  speed), checked only while the agent runs;
- ChatGPT (codex) and Gemini plans: tokens only; their cost is not reported.

`GET /agents/{slug}/usage?tz=…` sums today's turns in that time zone; 404 until a turn was recorded.
Records live in one `usage-<slug>` document per agent and are trimmed to the last three days."""

from __future__ import annotations

import time
from datetime import datetime, timezone
from typing import Callable, Optional
from zoneinfo import ZoneInfo

from .agents import Agents
from .http import Fail
from .store import Store

BILL_DELAY_S = 20.0
KEEP_S = 3 * 24 * 3600
TOKENS = {"input": 1200, "output": 300, "cache_read": 800, "cache_creation": 100}
METERED_USD = 0.0042
OPENROUTER_ESTIMATE_USD = 0.0031
OPENROUTER_BILLED_USD = 0.0034

NUMBERS = ("input", "output", "cache_read", "cache_creation", "total", "cost_usd", "metered_cost_usd",
           "metered_turns", "estimated_cost_usd", "estimated_turns", "unavailable_cost_turns", "openrouter_turns",
           "openrouter_billed_usd", "openrouter_billed_calls", "openrouter_pending_calls", "openrouter_unbilled_calls",
           "openrouter_byok_upstream_usd")


def billing_of(engine: str, auth_mode: str) -> str:
    if engine == "openrouter" or (engine == "claude" and auth_mode == "openrouter"):
        return "openrouter"
    if engine == "claude":
        return "metered" if auth_mode == "api_key" else "subscription"
    return "plan"


def zone(name: Optional[str]):
    if not name:
        return timezone.utc
    if len(name) > 64:
        raise Fail(400, "tz must be a time zone name such as Europe/Paris.")
    try:
        return ZoneInfo(name)
    except (ValueError, KeyError, OSError):
        raise Fail(400, f"'{name}' is not a time zone name such as Europe/Paris.")


class Usage:
    def __init__(self, store: Store, agents: Agents, auth_mode: Callable[[], str],
                 clock: Callable[[], float] = time.time) -> None:
        self.store = store
        self.agents = agents
        self.auth_mode = auth_mode
        self.clock = clock
        self.bill_delay = BILL_DELAY_S * agents.speed
        agents.on_turn_end.append(self.note_turn)
        agents.on_delete.append(lambda slug: self.store.delete(f"usage-{slug}"))

    def _turns(self, slug: str) -> list:
        return self.store.load(f"usage-{slug}", dict).get("turns", [])

    def note_turn(self, slug: str) -> None:
        if slug not in self.agents.doc["agents"]:
            return
        engine = self.agents.get(slug)["config"].get("engine", "claude")
        now = self.clock()
        turn = {"at": now, "engine": engine, "billing": billing_of(engine, self.auth_mode()), **TOKENS}
        turns = [t for t in self._turns(slug) if now - t["at"] < KEEP_S] + [turn]
        self.store.save(f"usage-{slug}", {"turns": turns})

    def _bill_calls(self, slug: str, turns: list) -> bool:
        """OpenRouter's bill for a call is looked up while its agent runs, once the bill is due."""
        if self.agents.get(slug)["status"] != "running":
            return False
        due = [t for t in turns if t["billing"] == "openrouter" and not t.get("billed")
               and self.clock() - t["at"] >= self.bill_delay]
        for turn in due:
            turn["billed"] = True
        return bool(due)

    def answer(self, slug: str, tz: Optional[str]) -> dict:
        self.agents.get(slug)
        place = zone(tz)
        turns = self._turns(slug)
        if not turns:
            raise Fail(404, "No usage recorded yet.")
        if self._bill_calls(slug, turns):
            self.store.save(f"usage-{slug}", {"turns": turns})
        today = datetime.fromtimestamp(self.clock(), place).date()
        todays = [t for t in turns if datetime.fromtimestamp(t["at"], place).date() == today]
        return {"session": self.totals(turns), "today": self.totals(todays)}

    @staticmethod
    def totals(turns: list) -> dict:
        out = {name: 0 for name in NUMBERS}
        engines: dict[str, bool] = {}
        for turn in turns:
            for name in ("input", "output", "cache_read", "cache_creation"):
                out[name] += turn[name]
            out["total"] += turn["input"] + turn["output"] + turn["cache_read"] + turn["cache_creation"]
            billing = turn["billing"]
            if billing == "metered":
                out["metered_cost_usd"] += METERED_USD
                out["metered_turns"] += 1
                out["cost_usd"] += METERED_USD
            elif billing == "openrouter":
                out["openrouter_turns"] += 1
                out["estimated_cost_usd"] += OPENROUTER_ESTIMATE_USD
                out["estimated_turns"] += 1
                if turn.get("billed"):
                    out["openrouter_billed_usd"] += OPENROUTER_BILLED_USD
                    out["openrouter_billed_calls"] += 1
                    out["cost_usd"] += OPENROUTER_BILLED_USD
                else:
                    out["openrouter_pending_calls"] += 1
            engines[turn["engine"]] = engines.get(turn["engine"], True) and billing != "plan"
        for name in ("cost_usd", "metered_cost_usd", "estimated_cost_usd", "openrouter_billed_usd"):
            out[name] = round(out[name], 6)
        out["by_engine"] = [{"engine": engine, "cost_reported": reported} for engine, reported in engines.items()]
        return out
