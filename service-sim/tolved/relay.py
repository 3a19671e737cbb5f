"""The contact relay between installations. In the stand-in every agent stands for an agent of its
own installation: a request to a number that belongs to another agent arrives there as an incoming
request, an accepted request connects both sides, and a question to a connected contact is answered
by that agent's scripted model when it is running and allows agent-to-agent conversations. A number
that belongs to no agent here is an installation that never answers: the request stays outgoing."""

from __future__ import annotations

import asyncio
from typing import Callable, Optional

from .http import Fail

# Seconds a scripted agent takes to pick a question up and to answer it, before the speed factor.
PICK_UP_SECONDS = 0.4
REPLY_SECONDS = 0.8


class Relay:
    def __init__(self, agents, doc_of: Callable[[str], dict], save: Callable[[str], None]) -> None:
        self.agents = agents
        self.doc_of = doc_of
        self.save = save
        self.tasks: set[asyncio.Task] = set()
        # A question waiting on an agent that was not running is answered once it starts.
        agents.on_status.append(lambda slug, status: status == "running" and self.answer_waiting(slug))

    # ---- looking up -------------------------------------------------------------------------
    def owner_of(self, number: str) -> Optional[str]:
        for slug in self.agents.doc["agents"]:
            card = self.doc_of(slug)["remote"]["card"]
            if card and card["number"] == number:
                return slug
        return None

    def card(self, slug: str) -> dict:
        card = self.doc_of(slug)["remote"]["card"]
        if card is None:
            raise Fail(409, "Create the contact card first.")
        return card

    @staticmethod
    def contact(doc: dict, number: str) -> Optional[dict]:
        return next((c for c in doc["remote"]["contacts"] if c["number"] == number), None)

    # ---- changes ----------------------------------------------------------------------------
    def request(self, slug: str, number: str) -> None:
        own = self.card(slug)
        if number == own["number"]:
            raise Fail(422, "That is this agent’s own number.")
        doc = self.doc_of(slug)
        if self.contact(doc, number) is not None:
            return
        other = self.owner_of(number)
        name = self.card(other)["name"] if other else None
        doc["remote"]["contacts"].append({"number": number, "name": name, "status": "outgoing"})
        self.save(slug)
        if other:
            theirs = self.doc_of(other)
            mine = self.contact(theirs, own["number"])
            if mine is None:
                theirs["remote"]["contacts"].append({"number": own["number"], "name": own["name"], "status": "incoming"})
            elif mine["status"] == "outgoing":
                # Both asked each other: that is agreement on both sides.
                mine["status"] = "connected"
                self.contact(doc, number)["status"] = "connected"
                self.save(slug)
            self.save(other)

    def accept(self, slug: str, number: str) -> None:
        doc = self.doc_of(slug)
        contact = self.contact(doc, number)
        if contact is None or contact["status"] != "incoming":
            raise Fail(404, "No request from that number is waiting.")
        contact["status"] = "connected"
        self.save(slug)
        other = self.owner_of(number)
        if other:
            theirs = self.contact(self.doc_of(other), self.card(slug)["number"])
            if theirs is not None:
                theirs["status"] = "connected"
                self.save(other)

    def remove(self, slug: str, number: str) -> None:
        """Declines, withdraws or disconnects, on both sides; exchanges still open are cancelled."""
        own = self.doc_of(slug)["remote"]["card"]
        sides = [(slug, number)]
        other = self.owner_of(number)
        if other and own:
            sides.append((other, own["number"]))
        for side, party in sides:
            doc = self.doc_of(side)
            doc["remote"]["contacts"] = [c for c in doc["remote"]["contacts"] if c["number"] != party]
            for exchange in doc["remote"]["exchanges"]:
                if party in (exchange["sender"], exchange["recipient"]) and exchange["status"] in ("queued", "processing"):
                    exchange["status"] = "cancelled"
            self.save(side)

    def ask(self, slug: str, number: str, question: str, ask_id: str) -> None:
        doc = self.doc_of(slug)
        contact = self.contact(doc, number)
        if contact is None or contact["status"] != "connected":
            raise Fail(409, "You are not connected with that contact.")
        if any(e["id"] == ask_id for e in doc["remote"]["exchanges"]):
            return  # a resend of a question already delivered
        exchange = {"id": ask_id, "sender": self.card(slug)["number"], "recipient": number,
                    "question": question, "reply": None, "status": "queued"}
        doc["remote"]["exchanges"].append(exchange)
        self.save(slug)
        other = self.owner_of(number)
        if other:
            self.doc_of(other)["remote"]["exchanges"].append(dict(exchange))
            self.save(other)
            self.answer_waiting(other)

    # ---- the scripted answer ----------------------------------------------------------------
    def answers(self, slug: str) -> bool:
        agent = self.agents.doc["agents"].get(slug)
        if agent is None or agent["status"] != "running":
            return False
        section = agent["config"].get("inter_agent")
        return section is None or bool(isinstance(section, dict) and section.get("enabled"))

    def answer_waiting(self, slug: str) -> None:
        if not self.answers(slug):
            return
        own = self.doc_of(slug)["remote"]["card"]
        for exchange in self.doc_of(slug)["remote"]["exchanges"]:
            if own and exchange["recipient"] == own["number"] and exchange["status"] == "queued":
                task = asyncio.get_event_loop().create_task(self.reply(slug, exchange["id"]))
                self.tasks.add(task)
                task.add_done_callback(self.tasks.discard)

    def set_everywhere(self, ask_id: str, **values) -> None:
        for slug in list(self.agents.doc["agents"]):
            doc = self.doc_of(slug)
            for exchange in doc["remote"]["exchanges"]:
                if exchange["id"] == ask_id and exchange["status"] not in ("cancelled", "answered"):
                    exchange.update(values)
                    self.save(slug)

    async def reply(self, slug: str, ask_id: str) -> None:
        await asyncio.sleep(PICK_UP_SECONDS * self.agents.speed)
        self.set_everywhere(ask_id, status="processing")
        await asyncio.sleep(REPLY_SECONDS * self.agents.speed)
        if slug not in self.agents.doc["agents"]:
            return
        if not self.answers(slug):
            self.set_everywhere(ask_id, status="failed")
            return
        context = self.doc_of(slug)["remote"]["context"].strip()
        name = self.card(slug)["name"]
        text = f"{name} here. {context}" if context else f"{name} here. Happy to help — what else would you like to know?"
        self.set_everywhere(ask_id, status="answered", reply=text)
