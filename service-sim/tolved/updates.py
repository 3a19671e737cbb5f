"""Application updates and the Claude Code updater.

The service checks a release feed, downloads a newer release in the background, and, when asked to
prepare it, backs up the agents and stages the installation as one job that the interface watches.
Handing the staged update over ends with the program that replaces the installation: the service
itself (`started_by` "tolved") or the desktop application (`started_by` "app").

Nothing is downloaded or installed for real: the feed, the timings and the failures are knobs that
tests set through `PUT /_sim/update` and `PUT /_sim/claude-code` (see the README).
"""

from __future__ import annotations

import asyncio
import copy
import os
import re
import secrets
from typing import Any, Optional

from aiohttp import web

from .agents import now_iso
from .http import Fail, field, json_response, read_object

APP_VERSION = "0.4.32"
NOTES_URL = "https://quillmoor.example/releases/{version}"

RECORD_DEFAULTS: dict = {
    "state": "unknown", "reason": "not_checked_yet", "installed": APP_VERSION, "latest": None,
    "notes_url": None, "installable": True, "installable_reason": None, "download": None,
    "last_result": None, "check": True, "checked_at": None, "job": None,
}

SIM_DEFAULTS: dict = {
    # The newest release the feed offers.
    "release": APP_VERSION,
    "notes_url": NOTES_URL,
    # A check answers "unknown" with reason "no_platform": nothing is published for this computer.
    "no_platform": False,
    # Agents reported as still working to a prepare; None means the agents whose turns are running.
    "busy": None,
    # Seconds a download and a prepare job take; None means three seconds scaled by --speed.
    "download_seconds": None,
    "stage_seconds": None,
    # A download that fails with this reason, and a prepare job that fails with this reason.
    "download_failure": None,
    "job_failure": None,
    # Who replaces the installation once a staged update is handed over.
    "started_by": "app",
    # A hand-over refused with this detail (status 500 for "helper_start_failed", else 409).
    "install_refusal": None,
}

CLAUDE_DEFAULTS: dict = {
    "installed": "1.0.0", "latest": "1.0.0", "check_error": None, "update_error": None,
    "update_output": None, "update_seconds": None,
}

# Job states after which nothing more happens to the job.
FINAL_JOB_STATES = ("failed", "cancelled", "done")
STEPS = 10


def version_key(version: str) -> tuple:
    """Orders "0.10.0" after "0.9.2"; parts that are not numbers compare as text, after numbers."""
    return tuple((0, int(part), "") if part.isdigit() else (1, 0, part) for part in re.split(r"[.+-]", version))


class Updates:
    def __init__(self, store, agents, speed: float) -> None:
        self.store = store
        self.agents = agents
        self.speed = speed
        doc = store.load("update", dict)
        self.record = {**copy.deepcopy(RECORD_DEFAULTS), **doc.get("record", {})}
        self.sim = {**SIM_DEFAULTS, **doc.get("sim", {})}
        self.claude = {**CLAUDE_DEFAULTS, **doc.get("claude", {})}
        release = os.environ.get("TOLVED_UPDATE_RELEASE")
        if release:
            self.sim["release"] = release
        self.download_task: Optional[asyncio.Task] = None
        self.job_task: Optional[asyncio.Task] = None
        job = self.record.get("job")
        if isinstance(job, dict) and job.get("state") not in FINAL_JOB_STATES + ("staged",):
            # The service stopped while the job ran: nothing of it survives.
            job.update({"state": "failed", "reason": "interrupted"})

    def save(self) -> None:
        self.store.save("update", {"record": self.record, "sim": self.sim, "claude": self.claude})

    def seconds(self, knob: str) -> float:
        given = self.sim.get(knob)
        return float(given) if isinstance(given, (int, float)) and not isinstance(given, bool) else 3.0 * self.speed

    # ---- checking and downloading -------------------------------------------------------------
    def check(self) -> None:
        record = self.record
        record["checked_at"] = now_iso()
        if self.sim["no_platform"]:
            record.update({"state": "unknown", "reason": "no_platform", "latest": None, "notes_url": None})
            self.save()
            return
        latest = str(self.sim["release"])
        installed = str(record.get("installed") or APP_VERSION)
        order = (version_key(latest) > version_key(installed)) - (version_key(latest) < version_key(installed))
        record.update({"latest": latest, "reason": None, "notes_url": self.sim["notes_url"].format(version=latest),
                       "state": {1: "available", 0: "up_to_date", -1: "ahead"}[order]})
        download = record.get("download") if isinstance(record.get("download"), dict) else None
        fresh = download is None or download.get("version") != latest
        if record["state"] == "available" and record.get("installable") is True and fresh:
            self.start_download(latest)
        self.save()

    def start_download(self, version: str) -> None:
        if self.download_task and not self.download_task.done():
            self.download_task.cancel()
        self.record["download"] = {"state": "downloading", "version": version, "progress": 0.0}
        self.download_task = asyncio.get_running_loop().create_task(self.download(version))

    async def download(self, version: str) -> None:
        pause = self.seconds("download_seconds") / STEPS
        for step in range(1, STEPS + 1):
            await asyncio.sleep(pause)
            if step == STEPS // 2 and self.sim["download_failure"]:
                self.record["download"] = {"state": "failed", "version": version,
                                           "reason": self.sim["download_failure"]}
                self.save()
                return
            self.record["download"]["progress"] = round(step / STEPS, 2)
        self.record["download"] = {"state": "ready", "version": version}
        self.save()

    def ready_to_install(self, version: str) -> bool:
        record = self.record
        download = record.get("download") if isinstance(record.get("download"), dict) else {}
        return (record.get("installable") is True and record.get("state") == "available"
                and record.get("latest") == version and download.get("state") == "ready"
                and download.get("version") == version)

    # ---- preparing and handing over -----------------------------------------------------------
    def busy_agents(self) -> list:
        if isinstance(self.sim["busy"], list):
            return list(self.sim["busy"])
        return sorted({slug for slug, _ in self.agents.turns})

    def job_running(self) -> bool:
        job = self.record.get("job")
        return isinstance(job, dict) and job.get("state") not in FINAL_JOB_STATES

    def prepare(self, version: str, anyway: bool) -> dict:
        if self.job_running():
            raise Fail(409, "An update is already being prepared.")
        if not self.ready_to_install(version):
            raise Fail(409, f"Quillmoor {version} isn’t downloaded and ready to install.")
        busy = self.busy_agents()
        if busy and not anyway:
            raise Fail(409, "Some agents are still working.", busy=busy)
        job = {"id": secrets.token_hex(8), "version": version, "state": "backing_up", "progress": 0.0,
               "started_at": now_iso()}
        self.record["job"] = job
        self.save()
        self.job_task = asyncio.get_running_loop().create_task(self.run_job(job))
        return job

    async def run_job(self, job: dict) -> None:
        """Backs up the agents, then stages the installation; progress runs from 0 to 1 in each."""
        pause = self.seconds("stage_seconds") / (2 * STEPS)
        for state in ("backing_up", "staging"):
            job.update({"state": state, "progress": 0.0})
            for step in range(1, STEPS + 1):
                await asyncio.sleep(pause)
                if state == "staging" and step == STEPS // 2 and self.sim["job_failure"]:
                    self.fail_job(job, self.sim["job_failure"])
                    return
                job["progress"] = round(step / STEPS, 2)
        job.update({"state": "staged", "progress": 1.0})
        self.save()

    def fail_job(self, job: dict, reason: str) -> None:
        job.update({"state": "failed", "reason": reason})
        self.record["last_result"] = {"version": job["version"], "from_version": self.record.get("installed"),
                                      "state": "failed", "reason": reason, "finished_at": now_iso(), "retry": False}
        self.save()

    def install(self, version: str) -> dict:
        refusal = self.sim["install_refusal"]
        if refusal:
            raise Fail(500 if refusal == "helper_start_failed" else 409, refusal)
        job = self.record.get("job")
        if not isinstance(job, dict) or job.get("state") != "staged" or job.get("version") != version:
            raise Fail(409, "No update is ready to install.")
        job["state"] = "handed_over"
        started_by = self.sim["started_by"]
        if started_by == "tolved":
            self.job_task = asyncio.get_running_loop().create_task(self.finish_install(job))
        self.save()
        return {"job": job, "started_by": started_by}

    async def finish_install(self, job: dict) -> None:
        """The service replaced the installation and restarted the application on the new version."""
        await asyncio.sleep(self.seconds("stage_seconds") / 2)
        previous = self.record.get("installed")
        job["state"] = "done"
        self.record.update({"installed": job["version"], "state": "up_to_date", "download": None,
                            "last_result": {"version": job["version"], "from_version": previous, "state": "done",
                                            "reason": None, "finished_at": now_iso(), "retry": False}})
        self.save()

    def cancel_job(self) -> Optional[dict]:
        job = self.record.get("job")
        if not isinstance(job, dict):
            return None
        if job.get("state") not in FINAL_JOB_STATES:
            if self.job_task and not self.job_task.done():
                self.job_task.cancel()
            job["state"] = "cancelled"
            self.save()
        return job

    def retry(self, version: str) -> None:
        result = self.record.get("last_result")
        can = (isinstance(result, dict) and result.get("state") in ("rolled_back", "rollback_failed")
               and result.get("version") == version and result.get("retry") is not True
               and self.record.get("latest") == version and self.record.get("state") == "available")
        if not can:
            raise Fail(409, f"There is no failed update to {version} to try again.")
        result["retry"] = True
        self.start_download(version)
        self.save()

    def stop(self) -> None:
        for task in (self.download_task, self.job_task):
            if task and not task.done():
                task.cancel()

    # ---- Claude Code --------------------------------------------------------------------------
    def claude_check(self) -> dict:
        claude = self.claude
        if claude["check_error"]:
            return {"installed": claude["installed"], "latest": None, "updateAvailable": False,
                    "error": claude["check_error"]}
        installed, latest = claude["installed"], claude["latest"]
        newer = bool(installed and latest and version_key(latest) > version_key(installed))
        return {"installed": installed, "latest": latest, "updateAvailable": newer, "error": None}

    async def claude_update(self) -> dict:
        claude = self.claude
        before = claude["installed"]
        if not before:
            return {"ok": False, "updated": False, "from": None, "to": None,
                    "error": "Claude Code is not installed, so there is nothing to update.", "output": None}
        given = claude["update_seconds"]
        await asyncio.sleep(float(given) if isinstance(given, (int, float)) else 2.0 * self.speed)
        if claude["update_error"]:
            return {"ok": False, "updated": False, "from": before, "to": before, "error": claude["update_error"],
                    "output": claude["update_output"]}
        latest = claude["latest"]
        if latest and version_key(latest) > version_key(before):
            claude["installed"] = latest
            self.save()
            output = claude["update_output"] or f"Updating Claude Code from {before} to {latest}…\nchanged 1 package"
            return {"ok": True, "updated": True, "from": before, "to": latest, "error": None, "output": output}
        return {"ok": True, "updated": False, "from": before, "to": before, "error": None,
                "output": claude["update_output"] or "Already on the latest version."}


def setup(app: web.Application) -> None:
    updates = Updates(app["store"], app["agents"], app["config"].speed)
    app["updates"] = updates
    r = app.router

    def record() -> web.Response:
        return json_response(updates.record)

    async def on_startup(app):
        # Automatic checks look for a release as soon as the service runs.
        if updates.record.get("check") is True:
            updates.check()

    async def on_shutdown(app):
        updates.stop()

    app.on_startup.append(on_startup)
    app.on_shutdown.append(on_shutdown)

    async def get_update(request):
        return record()

    async def check_update(request):
        updates.check()
        return record()

    async def retry_update(request):
        updates.retry(field(await read_object(request), "version", str, required=True))
        return record()

    async def update_settings(request):
        check = field(await read_object(request), "check", bool, required=True)
        updates.record["check"] = check
        updates.save()
        if check and updates.record.get("checked_at") is None:
            updates.check()
        return record()

    async def prepare_update(request):
        body = await read_object(request)
        version = field(body, "version", str, required=True)
        anyway = field(body, "anyway", bool, default=False)
        return json_response({"job": updates.prepare(version, anyway)}, 202)

    async def install_update(request):
        version = field(await read_object(request), "version", str, required=True)
        return json_response(updates.install(version))

    async def cancel_job(request):
        return json_response({"job": updates.cancel_job()})

    r.add_get("/system/update", get_update)
    r.add_post("/system/update/check", check_update)
    r.add_post("/system/update/retry", retry_update)
    r.add_put("/system/update/settings", update_settings)
    r.add_post("/system/update/prepare", prepare_update)
    r.add_post("/system/update/install", install_update)
    r.add_delete("/system/update/job", cancel_job)

    async def claude_update_check(request):
        return json_response(updates.claude_check())

    async def claude_update(request):
        return json_response(await updates.claude_update())

    r.add_get("/claude/update-check", claude_update_check)
    r.add_post("/claude/update", claude_update)

    # ---- controls for tests -------------------------------------------------------------------
    def control(parts: list):
        """Sets the given members on their documents. Record members are taken as given, wrong types
        included, so a test can show how the interface copes with a record it cannot read."""
        async def handler(request):
            body = await read_object(request)
            unknown = sorted(k for k in body if not any(k in keys for _, keys in parts))
            if unknown:
                raise Fail(422, f"Unknown members: {', '.join(unknown)}.")
            for target, keys in parts:
                target.update({k: v for k, v in body.items() if k in keys})
            updates.save()
            return json_response({"record": updates.record, "sim": updates.sim, "claude": updates.claude})
        return handler

    r.add_put("/_sim/update", control([(updates.record, RECORD_DEFAULTS), (updates.sim, SIM_DEFAULTS)]))
    r.add_put("/_sim/claude-code", control([(updates.claude, CLAUDE_DEFAULTS)]))
