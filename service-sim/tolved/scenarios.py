"""Scripted agent turns. A turn streams frames through a sink; which script runs is chosen by cue
words in the user's message (see README.md). Pacing goes through `Turn.sleep`, scaled by the
speed factor, so tests run the same scripts without waiting."""

from __future__ import annotations

import asyncio
import re
import secrets
from typing import Any, Awaitable, Callable, Optional

from .bench import s_benchmark

Sink = Callable[[dict], None]

CUES: list[tuple[str, re.Pattern]] = [
    (name, re.compile(pattern, re.IGNORECASE))
    for name, pattern in [
        ("showcase", r"\bshowcase\b"),
        ("retry", r"\b(retry|busy)\b"),
        ("context", r"\b(context|notes?)\b"),
        ("plan", r"\bplan\b"),
        ("tools", r"\btools?\b"),
        ("delegate", r"\b(delegate|subagent)\b"),
        ("permission", r"\bpermission\b"),
        ("limit", r"\blimit\b"),
        ("ask", r"\bask\s+@?[a-z0-9-]+|\broom\b"),
        ("table", r"\btable\b"),
        ("long", r"\b(long|slow)\b"),
        ("background", r"\bbackground\b"),
        ("learn", r"\blearn\b"),
        ("remember", r"\bremember\b"),
        ("fail", r"\bfail\b"),
        ("error", r"\berror\b"),
        ("benchmark", r"\bbenchmark\b"),
    ]
]
SHOWCASE = ["context", "plan", "tools", "delegate", "table"]
# The interface's hidden first message to a new agent, which asks it to greet the user.
FIRST_GREETING = "(SYSTEM: This is the very first moment the user has opened a chat with you"


def pick_scenarios(message: str) -> list[str]:
    """The scripts a message asks for, in a fixed order; an empty list means a plain reply."""
    if message.startswith(FIRST_GREETING):
        return ["greeting"]
    found = [name for name, pattern in CUES if pattern.search(message)]
    if "showcase" in found:
        found = SHOWCASE + [name for name in found if name not in SHOWCASE and name != "showcase"]
    return found


def asked_agent(message: str) -> Optional[str]:
    match = re.search(r"\bask\s+@?([a-z0-9][a-z0-9-]*)", message, re.IGNORECASE)
    return match.group(1).lower() if match else None


def chunks(text: str, size: int) -> list[str]:
    """Cut text into pieces of about `size` code points, breaking after a blank where one is near,
    as a model's stream does; joined again they give the text exactly."""
    pieces, start = [], 0
    while start < len(text):
        end = min(len(text), start + size)
        if end < len(text):
            blank = text.rfind(" ", start + 1, end + 1)
            if blank > start:
                end = blank + 1
        pieces.append(text[start:end])
        start = end
    return pieces


def new_id(prefix: str) -> str:
    return f"{prefix}_{secrets.token_hex(8)}"


TABLE = (
    "Here is the comparison you asked for:\n\n"
    "| Option | Cost per month | Setup time | Verdict |\n"
    "|---|---:|---|---|\n"
    "| Local agent | $0 | 5 min | **Best for privacy** |\n"
    "| Hosted workspace | $12 | 1 min | Easiest |\n"
    "| Self-built | $3 | 2 days | Most flexible |\n\n"
    "The local agent wins unless you need access from several machines."
)

LONG = [
    "Let me think this through step by step, because there are a few moving parts here. ",
    "First, the notes you keep in the workspace are the source of truth; anything I say should agree with them. ",
    "Second, the calendar has two overlapping blocks on Thursday, so one of them has to move. ",
    "Third, the draft for the newsletter still needs a closing paragraph and a subject line. ",
    "I would move the Thursday review to Friday morning, finish the newsletter today, ",
    "and leave the budget sheet for next week, since nothing depends on it yet. ",
    "If you want, I can write the closing paragraph now and propose three subject lines. ",
]


class Decisions:
    """Pending questions a turn waits on (permission and limit requests), answered over HTTP."""

    def __init__(self) -> None:
        self.pending: dict[str, tuple[asyncio.Future, dict]] = {}

    def ask(self, request_id: str, info: dict) -> asyncio.Future:
        future = asyncio.get_running_loop().create_future()
        self.pending[request_id] = (future, info)
        return future

    def decide(self, request_id: str, decision: dict) -> bool:
        entry = self.pending.pop(request_id, None)
        if entry is None:
            return False
        if not entry[0].done():
            entry[0].set_result(decision)
        return True

    def drop(self, request_ids) -> None:
        for request_id in list(request_ids):
            entry = self.pending.pop(request_id, None)
            if entry and not entry[0].done():
                entry[0].cancel()


class Turn:
    """One turn of one agent: streams frames, keeps the reply text and where each top-level tool
    was used (in code points of the reply), and takes steering messages at step boundaries."""

    def __init__(self, *, owner: str, sink: Sink, speed: float, decisions: Decisions, turn_id: str,
                 engine: str = "claude", allowed_tools: Optional[dict] = None,
                 policy: Callable[[str, str], Optional[str]] = lambda tool, command: None,
                 log: Callable[..., str] = lambda **entry: "") -> None:
        self.owner = owner
        self.sink = sink
        self.speed = speed
        self.decisions = decisions
        self.turn_id = turn_id
        self.engine = engine
        # Tools an Allow in this chat let through, each with the id of the decision that allowed it.
        self.allowed_tools = allowed_tools if allowed_tools is not None else {}
        # What the agent's settings decide before a person is asked; and where answers are recorded.
        self.policy = policy
        self.log = log
        self.response = ""
        self.answer_start = 0
        self.tool_text_at: dict[str, int] = {}
        self.tools: list[dict] = []
        self.steers: list[dict] = []
        self.interrupt = asyncio.Event()
        self.on_steer_taken: Callable[[dict], None] = lambda steer: None
        self.open_requests: set[str] = set()
        self.stopped = False  # set when the user declined to continue past a limit

    async def sleep(self, seconds: float) -> None:
        await asyncio.sleep(seconds * self.speed if self.speed > 0 else 0)

    def emit(self, frame: dict) -> None:
        self.sink(frame)

    # ---- steering -------------------------------------------------------------------------
    def offer_steer(self, steer: dict) -> None:
        self.steers.append(steer)
        if steer.get("mode") == "interrupt":
            self.interrupt.set()

    async def checkpoint(self) -> None:
        while self.steers:
            steer = self.steers.pop(0)
            self.interrupt.clear()
            self.emit({"event_type": "TurnSteered", "steer_id": steer["steer_id"]})
            self.on_steer_taken(steer)
            await self.say(f"\n\n(Noted: “{steer['message'][:80]}” — taking that into account.)\n\n", size=16)

    def leftover_steers(self) -> list[dict]:
        left, self.steers = self.steers, []
        return left

    # ---- building blocks ------------------------------------------------------------------
    async def say(self, text: str, size: int = 14, pause: float = 0.04, sidechain: bool = False) -> None:
        for piece in chunks(text, size):
            if self.interrupt.is_set() and not sidechain:
                # An interrupting steer stops the current step; what was said so far stays.
                await self.checkpoint()
                return
            frame = {"event_type": "TextDelta", "text": piece}
            if sidechain:
                frame["sidechain"] = True
            else:
                self.response += piece
            self.emit(frame)
            await self.sleep(pause)

    def start_tool(self, name: str, tool_input: dict, parent: Optional[str] = None) -> dict:
        call = {"id": new_id("toolu"), "name": name, "input": tool_input, "status": "running", "parent": parent}
        if parent is None:
            call["text_at"] = len(self.response)
            self.tool_text_at[call["id"]] = len(self.response)
        self.tools.append(call)
        frame = {"event_type": "ToolCall", "tool_name": name, "tool_input": tool_input, "tool_use_id": call["id"],
                 "parent_tool_use_id": parent}
        self.emit(frame)
        return call

    def end_tool(self, call: dict, is_error: bool = False) -> None:
        call["status"] = "error" if is_error else "done"
        self.emit({"event_type": "ToolResult", "tool_name": call["name"], "tool_use_id": call["id"],
                   "is_error": is_error})

    async def tool(self, name: str, tool_input: dict, *, parent: Optional[str] = None, duration: float = 0.5,
                   is_error: bool = False) -> dict:
        call = self.start_tool(name, tool_input, parent)
        await self.sleep(duration)
        self.end_tool(call, is_error)
        if parent is None:
            await self.checkpoint()
        return call

    async def ask(self, frame: dict, request_id: str) -> dict:
        future = self.decisions.ask(request_id, {"owner": self.owner, "turn_id": self.turn_id, **frame})
        self.open_requests.add(request_id)
        self.emit(frame)
        try:
            return await future
        finally:
            self.open_requests.discard(request_id)

    def mark_answer(self) -> None:
        """What follows is the final answer, shown apart from the working text."""
        self.answer_start = len(self.response)

    @property
    def answer(self) -> str:
        return self.response[self.answer_start:].strip()


# ---- the scripts -------------------------------------------------------------------------------

async def plain(turn: Turn, message: str, ctx: dict) -> None:
    name = ctx.get("name", "your agent")
    words = message.strip().split()
    topic = " ".join(words[:6]) + ("…" if len(words) > 6 else "")
    turn.mark_answer()
    await turn.say(f"Hi! 👋 I’m {name}. You said: “{topic}”. "
                   "I’m a scripted stand-in, so try cue words like *tools*, *plan*, *table*, *permission* "
                   "or *showcase* to see more of what I can do.")


async def s_greeting(turn: Turn, message: str, ctx: dict) -> None:
    name = ctx.get("name", "your agent")
    turn.mark_answer()
    await turn.say(f"Hi, I’m {name} — it’s good to meet you! 👋 I’m brand new, so I’d love to hear a little "
                   "about you: what should I call you, and what would you like a hand with first?")


async def s_context(turn: Turn, message: str, ctx: dict) -> None:
    turn.emit({"event_type": "ContextInjected", "source_path": "notes/preferences.md",
               "reason": "matched “preferences”", "ok": True, "detail": None, "kind": "load"})
    await turn.sleep(0.2)
    turn.emit({"event_type": "ContextInjected", "source_path": "notes/projects/garden.md",
               "reason": "you mentioned the garden", "ok": True, "detail": None, "kind": "read"})
    turn.emit({"event_type": "ContextInjected", "source_path": "notes/missing.md", "reason": "linked note",
               "ok": False, "detail": "file not found", "kind": "load"})
    await turn.say("I loaded your notes first. ")


def plan_input(done: int) -> dict:
    labels = ["Read the current notes", "Search for open tasks", "Draft the summary", "Ask for review"]
    steps = [{"label": label, "status": "completed" if i < done else ("in_progress" if i == done else "pending")}
             for i, label in enumerate(labels)]
    return {"title": "Weekly review", "steps": steps}


async def s_plan(turn: Turn, message: str, ctx: dict) -> None:
    await turn.say("Here is my plan. ")
    await turn.tool("mcp__quillmoor_plan__update_plan", plan_input(0), duration=0.2)
    await turn.say("Starting with the notes. ")
    await turn.tool("mcp__quillmoor_plan__update_plan", plan_input(2), duration=0.2)


async def s_tools(turn: Turn, message: str, ctx: dict) -> None:
    await turn.say("Let me look at the project files. ")
    await turn.tool("Read", {"file_path": "/home/user/project/README.md"})
    await turn.tool("Grep", {"pattern": "TODO", "path": "/home/user/project/src"})
    await turn.tool("Bash", {"command": "ls -la src", "description": "List the source folder"})
    await turn.say("I found three open items; fixing the first one now. ")
    await turn.tool("Edit", {"file_path": "/home/user/project/src/app.py", "old_string": "retries = 1",
                             "new_string": "retries = 3\ntimeout = 10"})
    await turn.tool("WebFetch", {"url": "https://example.org/changelog", "prompt": "latest version"},
                    is_error=True)
    await turn.say("The changelog page could not be fetched, but the fix does not depend on it. ")


async def s_delegate(turn: Turn, message: str, ctx: dict) -> None:
    await turn.say("I’ll hand the research to a helper. ")
    task = turn.start_tool("Task", {"description": "Collect open issues", "subagent_type": "researcher",
                                    "prompt": "List the open issues in the tracker and group them by area."})
    await turn.sleep(0.3)
    await turn.say("Looking through the tracker export…", sidechain=True)
    await turn.tool("Read", {"file_path": "/home/user/project/issues.json"}, parent=task["id"], duration=0.3)
    await turn.tool("Grep", {"pattern": "status: open", "path": "/home/user/project"}, parent=task["id"],
                    duration=0.3)
    turn.end_tool(task)
    await turn.checkpoint()
    await turn.say("The helper found 4 open issues, two about sign-in. ")


async def s_permission(turn: Turn, message: str, ctx: dict) -> None:
    await turn.say("I need to run a command for this. ")
    tool_input = {"command": "rm -rf build/cache", "description": "Clear the build cache"}
    call = turn.start_tool("Bash", tool_input)
    summary = tool_input["command"]
    settled = turn.policy("Bash", summary)
    if settled == "deny":
        # A rule or the plan mode forbids it: nobody is asked, and the refusal is on record.
        decision = {"decision": "deny"}
        turn.log(tool="Bash", summary=summary, decision="deny", basis="hard_block")
    elif settled == "allow":
        decision = {"decision": "allow"}
    elif "Bash" in turn.allowed_tools:
        decision = {"decision": "allow", "scope": "session"}
        turn.log(tool="Bash", summary=summary, decision="allow", basis="session_allow",
                 granted_by=turn.allowed_tools["Bash"])
    else:
        decision = await turn.ask({"event_type": "PermissionRequest", "tool_use_id": call["id"], "tool_name": "Bash",
                                   "input_summary": summary, "tool_input": tool_input}, call["id"])
        turn.emit({"event_type": "PermissionResolved", "tool_use_id": call["id"]})
        session = decision.get("scope") == "session"
        entry_id = turn.log(tool="Bash", summary=summary, decision=decision.get("decision", "deny"), basis="person",
                            scope="session" if session else None, session_applied=True if session else None)
        if decision.get("decision") == "allow" and session:
            turn.allowed_tools["Bash"] = entry_id
    allowed = decision.get("decision") == "allow"
    await turn.sleep(0.3)
    turn.end_tool(call, is_error=not allowed)
    await turn.checkpoint()
    await turn.say("Done — the cache is cleared. " if allowed else "Understood, I left the cache alone. ")


async def s_limit(turn: Turn, message: str, ctx: dict) -> None:
    await turn.say("Working on it… ")
    request_id = new_id("limit")
    decision = await turn.ask({"event_type": "LimitFallbackRequest", "request_id": request_id,
                               "reset_hint": "resets at 4 pm",
                               "message": "Your Claude plan’s usage limit is reached until 4 pm. "
                                          "Continue on your API key (metered spend) or stop?"}, request_id)
    if decision.get("decision") == "allow":
        turn.emit({"event_type": "LimitFallbackEngaged", "message": "Continuing on your API key until the limit resets."})
        await turn.say("Continuing on the API key. ")
    else:
        turn.emit({"event_type": "SessionLimitReached"})
        turn.stopped = True
        await turn.say("Stopped at the usage limit; ask me again after it resets. ")


async def s_retry(turn: Turn, message: str, ctx: dict) -> None:
    for attempt in (1, 2):
        turn.emit({"event_type": "ModelRetrying", "delay_ms": 800, "attempt": attempt, "max_attempts": 5,
                   "engine": turn.engine, "error": "overloaded_error"})
        await turn.sleep(0.8)
    await turn.say("Sorry for the wait — the model was busy. ")


async def s_ask(turn: Turn, message: str, ctx: dict) -> None:
    open_room: Callable[[str, str], Awaitable[dict]] = ctx["open_room"]
    other = ctx.get("other_agent")
    goal = "Check the shared calendar for a free slot on Friday and report back."
    await turn.say("I’ll ask another agent about that. ")
    call = turn.start_tool("mcp__inter_agent__open_agent_chat",
                           {"agent": f"agent:{other}" if other else "agent:", "goal": goal})
    if not other:
        turn.end_tool(call, is_error=True)
        await turn.say("There is no other agent to ask yet — create one first. ")
        return
    outcome = await open_room(other, goal)
    if outcome.get("error"):
        turn.end_tool(call, is_error=True)
        await turn.checkpoint()
        await turn.say(f"I couldn’t ask {other}: {outcome['error']} ")
        return
    turn.end_tool(call)
    await turn.checkpoint()
    await turn.say(f"{other} answered: {outcome.get('summary', 'no answer')} ")


async def s_table(turn: Turn, message: str, ctx: dict) -> None:
    turn.mark_answer()
    # Small pieces so rows and cells arrive split, as they do from a real model.
    await turn.say(TABLE, size=7, pause=0.03)


async def s_long(turn: Turn, message: str, ctx: dict) -> None:
    for paragraph in LONG:
        await turn.say(paragraph, size=10, pause=0.12)
        await turn.checkpoint()


async def s_learn(turn: Turn, message: str, ctx: dict) -> None:
    """"learn <skill-name> …": the agent writes the lesson down as one of its own skills."""
    match = re.search(r"\blearn\s+([^\s,.;:!?]+)", message, re.IGNORECASE)
    name = match.group(1) if match else "house-style"
    await turn.say(ctx["learn_skill"](name, message) + " ")


async def s_remember(turn: Turn, message: str, ctx: dict) -> None:
    """"remember …": the agent rewrites its soul file with what it was told."""
    ctx["remember"](" ".join(message.split())[:200])
    await turn.say("I wrote that into my soul file. ")


SCRIPTS = {
    "context": s_context, "plan": s_plan, "tools": s_tools, "delegate": s_delegate,
    "permission": s_permission, "limit": s_limit, "retry": s_retry, "ask": s_ask, "table": s_table,
    "long": s_long, "learn": s_learn, "remember": s_remember, "greeting": s_greeting,
    "benchmark": s_benchmark,
}
