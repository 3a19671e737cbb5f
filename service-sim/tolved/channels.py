"""An agent's messaging channels: its WhatsApp record, the local WhatsApp sidecar that links a phone
as a device through a pairing code, the senders and groups it turned away, and the checks a
channel's secret must pass before it is taken.

The sidecar is played here by a clock: once the agent runs with WhatsApp on the sidecar transport,
it shows a fresh pairing code every `qr_seconds`; after `scan_after` codes the phone "scans" one and
the sidecar is connected as `LINKED_PHONE` until someone re-links it. Nobody scanning (`scan_after`
0) lets the pairing time out; `fails` makes the next sidecar starts fail."""

from __future__ import annotations

import base64
import copy
import hashlib
import re
import time
from dataclasses import dataclass, field as dc_field
from typing import Any, Callable, Optional

from aiohttp import web

from .http import Fail, field, json_response, read_object

TRANSPORTS = ["cloud", "sidecar"]
# Where the service takes the sidecar's and Meta's webhook calls.
WEBHOOK_PORT = 8787
LINKED_PHONE = "+5218112345678"
# Pairing codes shown before an unscanned pairing gives up.
QR_LIMIT = 6

PHONE_IDENTITY = re.compile(r"^\+[0-9]{1,20}$")
DEVICE_IDENTITY = re.compile(r"^lid:[0-9]{1,30}$")
GROUP_ID = re.compile(r"^group:[0-9]{1,40}(-[0-9]{1,20})?$")
PHONE_NUMBER_ID = re.compile(r"^[0-9]{1,30}$")
SIDECAR_URL = re.compile(r"^https?://[A-Za-z0-9.\-\[\]:]+(/[^\s]*)?$")
TELEGRAM_TOKEN = re.compile(r"^[0-9]{5,12}:[A-Za-z0-9_-]{35}$")

WHATSAPP_DEFAULT = {
    "enabled": False, "transport": "sidecar", "paired_senders": [], "groups": [], "listen_only_groups": [],
    "phone_number_id": None, "verify_token": None, "sidecar_url": "http://127.0.0.1:8790", "crm_capture": False,
}
# Members the running agent reads only when it starts; the lists apply at once.
START_MEMBERS = ("enabled", "transport", "phone_number_id", "verify_token", "sidecar_url", "crm_capture")

# Secrets the agent reads only when it starts.
RESTART_SECRETS = {"QUILLMOOR_TELEGRAM_BOT_TOKEN": "telegram.token", "WHATSAPP_ACCESS_TOKEN": "whatsapp.access_token",
                   "WHATSAPP_APP_SECRET": "whatsapp.app_secret", "WHATSAPP_SIDECAR_SECRET": "whatsapp.sidecar_secret"}

# Who the sidecar saw and turned away while it ran.
RECENT_SENDERS = ["+5215512345678", "lid:74324610425026"]
RECENT_GROUPS = [{"group_id": "group:120363012345678901", "subject": "Garden club"},
                 {"group_id": "group:120363098765432109", "subject": None}]


@dataclass
class SidecarOptions:
    qr_seconds: float = 4.0
    scan_after: int = 3
    fails: int = 0
    no_runtime: bool = False


def check_secret(key: str, value: str) -> None:
    """Refuses a value that cannot be the named secret, with a sentence that says why."""
    if re.search(r"\s", value.strip()):
        raise Fail(422, "The value has a space or line break inside it. Copy the key again as one piece.")
    if key in ("QUILLMOOR_TELEGRAM_BOT_TOKEN", "QUILLMOOR_OPERATOR_BOT_TOKEN") and not TELEGRAM_TOKEN.match(value.strip()):
        raise Fail(422, "That isn’t a Telegram bot token. A token from @BotFather is the bot’s number, a colon "
                        "and 35 letters, digits, - or _, like 123456789:AAH…")


def secret_change(key: str, removed: bool) -> str:
    """The change text a secret write reports; one the agent reads at start says so."""
    name = RESTART_SECRETS.get(key)
    if name:
        return f"{name} {'removed' if removed else 'updated'} (requires restart)"
    return f"{key} {'removed' if removed else 'set'}"


def qr_svg(seed: str, size: int = 25) -> str:
    """A pairing-code picture: the three finder squares and modules drawn from `seed`, as an SVG
    data address. It looks like a QR code and is a valid image; it encodes nothing."""
    bits = b""
    counter = 0
    while len(bits) * 8 < size * size:
        bits += hashlib.sha256(f"{seed}:{counter}".encode()).digest()
        counter += 1

    def finder(x: int, y: int) -> Optional[bool]:
        for fx, fy in ((0, 0), (size - 7, 0), (0, size - 7)):
            if fx - 1 <= x <= fx + 7 and fy - 1 <= y <= fy + 7:
                dx, dy = x - fx, y - fy
                if not (0 <= dx <= 6 and 0 <= dy <= 6):
                    return False
                ring = max(abs(dx - 3), abs(dy - 3))
                return ring != 2
        return None

    quiet = 4
    cells = []
    for y in range(size):
        for x in range(size):
            fixed = finder(x, y)
            index = y * size + x
            on = fixed if fixed is not None else bool(bits[index // 8] >> (index % 8) & 1)
            if on:
                cells.append(f"M{x + quiet} {y + quiet}h1v1h-1z")
    full = size + 2 * quiet
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {full} {full}" shape-rendering="crispEdges">'
           f'<rect width="{full}" height="{full}" fill="#fff"/><path fill="#000" d="{"".join(cells)}"/></svg>')
    return "data:image/svg+xml;base64," + base64.b64encode(svg.encode()).decode()


@dataclass
class SidecarRun:
    """One start of the sidecar: since when it shows codes, and whether this start failed."""
    attempt: int
    started: float
    failed: bool


@dataclass
class Channels:
    agents: Any
    of_slug: Callable[[str], tuple]
    save_agent: Callable[[str], None]
    options: SidecarOptions
    clock: Callable[[], float] = time.monotonic
    runs: dict = dc_field(default_factory=dict)
    attempts: int = 0
    failures_left: int = 0

    def __post_init__(self) -> None:
        self.failures_left = self.options.fails

    # ---- records ---------------------------------------------------------------------------
    def doc(self, slug: str) -> dict:
        doc = self.of_slug(slug)[1]
        record = doc.setdefault("whatsapp", {})
        for key, value in WHATSAPP_DEFAULT.items():
            record.setdefault(key, copy.deepcopy(value))
        for stale in ("callback_url", "restart_required"):
            record.pop(stale, None)
        doc.setdefault("sidecar_link", {"linked_phone": None})
        if doc.get("whatsapp_live") is None:
            # What the running agent uses: taken at each start; until then, what is saved.
            doc["whatsapp_live"] = {key: record[key] for key in START_MEMBERS}
        return doc

    def running(self, slug: str) -> bool:
        return self.agents.get(slug)["status"] == "running"

    def restart_required(self, slug: str) -> bool:
        doc = self.doc(slug)
        saved = {key: doc["whatsapp"][key] for key in START_MEMBERS}
        return self.running(slug) and saved != doc["whatsapp_live"]

    def record(self, slug: str) -> dict:
        doc = self.doc(slug)
        return {
            **copy.deepcopy(doc["whatsapp"]), "transports": TRANSPORTS,
            "callback_url": f"http://127.0.0.1:{WEBHOOK_PORT}/whatsapp/webhook/{slug}",
            "sidecar_managed": not self.options.no_runtime, "webhook_port": WEBHOOK_PORT,
            "sidecar_repo_path": None, "restart_required": self.restart_required(slug),
        }

    def update(self, slug: str, body: dict) -> dict:
        doc = self.doc(slug)
        record = doc["whatsapp"]
        changed = {}
        if "enabled" in body:
            changed["enabled"] = field(body, "enabled", bool)
        if "transport" in body:
            transport = field(body, "transport", str)
            if transport not in TRANSPORTS:
                raise Fail(422, f"transport must be one of {', '.join(TRANSPORTS)}.")
            changed["transport"] = transport
        for key, pattern, what in (("paired_senders", None, "a phone number (+ and digits) or lid: and digits"),
                                   ("groups", GROUP_ID, "a group id such as group:120363012345678901"),
                                   ("listen_only_groups", GROUP_ID, "a group id such as group:120363012345678901")):
            if key not in body:
                continue
            items = field(body, key, list)
            for item in items:
                ok = isinstance(item, str) and (
                    PHONE_IDENTITY.match(item) or DEVICE_IDENTITY.match(item) if pattern is None else pattern.match(item))
                if not ok:
                    raise Fail(422, f"{key} must list {what}; {item!r} is not one.")
            changed[key] = list(dict.fromkeys(items))
        for key, pattern, what in (("phone_number_id", PHONE_NUMBER_ID, "digits"),
                                   ("verify_token", None, "text"),
                                   ("sidecar_url", SIDECAR_URL, "an address such as http://127.0.0.1:8790")):
            if key not in body:
                continue
            value = field(body, key, str, nullable=True)
            value = value.strip() if isinstance(value, str) else value
            if value and pattern is not None and not pattern.match(value):
                raise Fail(422, f"{key} must be {what}; {value!r} was given.")
            changed[key] = value or None
        if "crm_capture" in body:
            changed["crm_capture"] = field(body, "crm_capture", bool)
        groups = changed.get("groups", record["groups"])
        stray = [g for g in changed.get("listen_only_groups", record["listen_only_groups"]) if g not in groups]
        if stray:
            raise Fail(422, f"{stray[0]} is listen-only but not among the allowed groups.")
        keys = [key for key, value in changed.items() if record[key] != value]
        record.update(changed)
        self.save_agent(slug)
        running = self.running(slug)
        texts = [f"whatsapp.{key} updated" + (" (requires restart)" if running and key in START_MEMBERS else "")
                 for key in keys]
        return {**self.record(slug), "reload_failed": False, "changes": texts}

    # ---- the sidecar -----------------------------------------------------------------------
    def started(self, slug: str, status: str) -> None:
        """The agent's status changed: a start takes the saved record live and starts the sidecar."""
        self.runs.pop(slug, None)
        if status == "running":
            doc = self.doc(slug)
            doc["whatsapp_live"] = {key: doc["whatsapp"][key] for key in START_MEMBERS}
            self.save_agent(slug)
            if self.sidecar_live(slug):
                self.start_run(slug)

    def sidecar_live(self, slug: str) -> bool:
        live = self.doc(slug)["whatsapp_live"]
        return self.running(slug) and live["enabled"] is True and live["transport"] == "sidecar"

    def start_run(self, slug: str) -> SidecarRun:
        self.attempts += 1
        failed = self.failures_left > 0
        if failed:
            self.failures_left -= 1
        run = SidecarRun(self.attempts, self.clock(), failed)
        self.runs[slug] = run
        return run

    def relink(self, slug: str) -> dict:
        if self.options.no_runtime or not self.sidecar_live(slug):
            raise Fail(409, "The sidecar runs only while the agent runs with WhatsApp on the sidecar transport. "
                            "Save WhatsApp with the sidecar turned on and restart the agent first.")
        doc = self.doc(slug)
        doc["sidecar_link"]["linked_phone"] = None
        self.save_agent(slug)
        self.start_run(slug)
        return self.sidecar(slug)

    def crm_capture(self, slug: str) -> Optional[dict]:
        doc = self.doc(slug)
        if not doc["whatsapp"]["crm_capture"]:
            return None
        live = doc["whatsapp_live"]["crm_capture"] and self.running(slug)
        line = doc["sidecar_link"]["linked_phone"] or "unknown"
        return {"crm": "not_connected" if live else None, "queued": 0, "deferred": 0, "rejected": 0,
                "line": line, "last_error": None}

    def sidecar(self, slug: str) -> dict:
        doc = self.doc(slug)
        link = doc["sidecar_link"]
        out = {"state": "stopped", "connection": "close", "linked_phone": link["linked_phone"], "qr_data_url": None,
               "last_error": None, "crm_capture": self.crm_capture(slug)}
        if self.options.no_runtime:
            out.update(state="no_runtime", linked_phone=None,
                       last_error="Node.js for the WhatsApp sidecar is not installed with Quillmoor, so the "
                                  "sidecar can’t start on its own here.")
            return out
        if not self.sidecar_live(slug):
            return out
        run = self.runs.get(slug) or self.start_run(slug)
        if run.failed:
            out.update(state="failed", last_error="The sidecar stopped while starting (exit code 1): its "
                                                  "session folder could not be opened.")
            return out
        if link["linked_phone"]:
            out.update(state="running", connection="open")
            return out
        code = int((self.clock() - run.started) // max(self.options.qr_seconds, 0.01))
        if self.options.scan_after > 0 and code >= self.options.scan_after:
            link["linked_phone"] = LINKED_PHONE
            self.save_agent(slug)
            out.update(state="running", connection="open", linked_phone=LINKED_PHONE)
        elif code >= QR_LIMIT:
            out.update(state="logged_out", last_error="The pairing code expired before it was scanned. "
                                                      "Re-link to get a new one.")
        else:
            out.update(state="running", connection="waiting_qr", qr_data_url=qr_svg(f"{slug}:{run.attempt}:{code}"))
        return out

    def recent_senders(self, slug: str) -> list:
        doc = self.doc(slug)
        if not (self.running(slug) and doc["whatsapp_live"]["enabled"] is True):
            return []
        paired = set(doc["whatsapp"]["paired_senders"])
        return [{"sender": sender} for sender in RECENT_SENDERS if sender not in paired]

    def recent_groups(self, slug: str) -> list:
        if not self.sidecar_live(slug):
            return []
        allowed = set(self.doc(slug)["whatsapp"]["groups"])
        return [dict(group) for group in RECENT_GROUPS if group["group_id"] not in allowed]


def setup(app: web.Application, of_slug: Callable[[str], tuple], save_agent: Callable[[str], None],
          slug_of: Callable[[web.Request], str]) -> Channels:
    agents = app["agents"]
    channels = Channels(agents, of_slug, save_agent, app["config"].sidecar)
    agents.on_status.append(channels.started)
    agents.on_delete.append(lambda slug: channels.runs.pop(slug, None))
    r = app.router

    def route(method: str, path: str, answer: Callable[[web.Request, str], Any]) -> None:
        async def handler(request):
            return json_response(await answer(request, slug_of(request)))
        r.add_route(method, path, handler)

    async def put_whatsapp(request, slug):
        return channels.update(slug, await read_object(request))

    async def read(request, slug, make):
        return make(slug)

    route("GET", "/agents/{slug}/whatsapp", lambda request, slug: read(request, slug, channels.record))
    route("PUT", "/agents/{slug}/whatsapp", put_whatsapp)
    route("GET", "/agents/{slug}/whatsapp/recent-unpaired",
          lambda request, slug: read(request, slug, lambda s: {"senders": channels.recent_senders(s)}))
    route("GET", "/agents/{slug}/whatsapp/recent-blocked-groups",
          lambda request, slug: read(request, slug, lambda s: {"groups": channels.recent_groups(s)}))
    route("GET", "/agents/{slug}/whatsapp/sidecar", lambda request, slug: read(request, slug, channels.sidecar))
    route("POST", "/agents/{slug}/whatsapp/sidecar/relink", lambda request, slug: read(request, slug, channels.relink))
    return channels
