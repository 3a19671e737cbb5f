"""Skills: the packaged bundles every agent may turn on, and each agent's own skills, which the
agent writes itself (asking first unless told otherwise), the user reviews, locks, restores and
archives.

Packaged skills are real files under `{data}/bundles/{bundle}/{name}/SKILL.md`, so the desktop
shell can open them in an editor. An agent's own skills live in its workspace as
`workspace/skills/{name}/SKILL.md` plus any further files; the record of versions, proposals,
locks and use is kept in one `skills-<slug>` document. Every read first compares the files with
the record, so a change made outside the application (a person editing the file) becomes a
version of its own and a folder nobody recorded becomes a skill "added outside"."""

from __future__ import annotations

import os
import re
import shutil
from datetime import date
from typing import Callable, Optional

from .agents import Agents, now_iso
from .http import Fail
from .paths import atomic_write
from .store import Store

# A skill name is a folder name: no separators, no dots, nothing a path could be built from.
SKILL_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$")
# A file inside a skill: relative, plain parts, no "..", no backslash.
SKILL_FILE = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.-]{0,80}(/[A-Za-z0-9_][A-Za-z0-9_.-]{0,80}){0,3}$")
LEARNING_MODES = ("ask", "auto", "off")
SKILL_MD = "SKILL.md"
MAX_FILE_BYTES = 256 * 1024

PACKAGED = [
    {"bundle": "core", "name": "summarize", "description": "Summarise long documents into key points.",
     "autoload": True},
    {"bundle": "core", "name": "calendar", "description": "Read and propose calendar changes.", "autoload": False},
    {"bundle": "writing", "name": "newsletter", "description": "Draft a newsletter in the user’s voice.",
     "autoload": False},
]
PACKAGED_NAMES = {skill["name"] for skill in PACKAGED}
PACKAGED_BODY = ("---\nname: {name}\ndescription: {description}\n---\n\n# {name}\n\n"
                 "Steps the agent follows for this skill:\n\n1. Read what the user shared.\n"
                 "2. Do the work in small, checked steps.\n3. Report what changed.\n")


def check_skill_name(name: object) -> str:
    if not isinstance(name, str) or not SKILL_NAME.match(name):
        raise Fail(400, "A skill name uses letters, digits, '-' and '_' only (no spaces, dots or slashes), "
                        "starts with a letter or digit, and is at most 64 characters long.")
    return name


def check_skill_file(path: object) -> str:
    if not isinstance(path, str) or not SKILL_FILE.match(path) or ".." in path:
        raise Fail(400, "A skill file is named by a relative path of plain names, such as examples.md.")
    return path


def front_matter(text: str) -> dict:
    """The `key: value` lines of a block that opens the file with "---" and closes with "---"."""
    lines = text.replace("\r\n", "\n").split("\n")
    if not lines or lines[0].strip() != "---":
        return {}
    found = {}
    for line in lines[1:]:
        if line.strip() == "---":
            return found
        key, sep, value = line.partition(":")
        if sep:
            found[key.strip()] = value.strip()
    return {}


def skill_md(name: str, description: str, steps: list[str]) -> str:
    body = "\n".join(f"- {step}" for step in steps)
    return f"---\nname: {name}\ndescription: {description}\n---\n\n# {name}\n\n{body}\n"


class Skills:
    def __init__(self, store: Store, agents: Agents, data_dir: str, speed: float,
                 today: Callable[[], str] = lambda: date.today().isoformat()) -> None:
        self.store = store
        self.agents = agents
        self.data_dir = os.path.realpath(data_dir)
        self.today = today
        self.docs: dict[str, dict] = {}
        self.bundles_root = os.path.join(self.data_dir, "bundles")
        self._write_packaged()
        agents.on_delete.append(self._forget)
        agents.learn_skill = self.learn
        agents.note_skill_use = self.note_use

    # ---- packaged --------------------------------------------------------------------------
    def _write_packaged(self) -> None:
        for skill in PACKAGED:
            path = self.packaged_path(skill)
            if not os.path.exists(path):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                atomic_write(path, PACKAGED_BODY.format(**skill).encode("utf-8"), 0o644)

    def packaged_path(self, skill: dict) -> str:
        return os.path.join(self.bundles_root, skill["bundle"], skill["name"], SKILL_MD)

    def packaged(self, bundle: str, name: str) -> dict:
        for skill in PACKAGED:
            if skill["bundle"] == bundle and skill["name"] == name:
                return skill
        raise Fail(404, f"No skill '{bundle}:{name}'.")

    def packaged_body(self, bundle: str, name: str) -> str:
        with open(self.packaged_path(self.packaged(bundle, name)), encoding="utf-8") as handle:
            return handle.read()

    def bundles(self, active: dict) -> list[dict]:
        out: dict[str, list] = {}
        for skill in PACKAGED:
            key = f"{skill['bundle']}:{skill['name']}"
            out.setdefault(skill["bundle"], []).append({
                "name": skill["name"], "description": skill["description"], "id": key,
                "active": active.get(key, True), "autoload": skill["autoload"],
                "source_path": self.packaged_path(skill)})
        return [{"name": bundle, "skills": skills} for bundle, skills in out.items()]

    # ---- records ---------------------------------------------------------------------------
    def _doc(self, slug: str) -> dict:
        self.agents.get(slug)
        if slug not in self.docs:
            doc = self.store.load(f"skills-{slug}", dict)
            doc.setdefault("skills", {})
            doc.setdefault("archived", {})
            doc.setdefault("next_proposal", 1)
            self.docs[slug] = doc
        return self.docs[slug]

    def _save(self, slug: str) -> None:
        self.store.save(f"skills-{slug}", self.docs[slug])

    def _forget(self, slug: str) -> None:
        self.docs.pop(slug, None)
        self.store.delete(f"skills-{slug}")

    def _agent_dir(self, slug: str) -> str:
        return self.agents.get(slug)["directory"]

    def _live_root(self, slug: str) -> str:
        return os.path.join(self._agent_dir(slug), "workspace", "skills")

    def _archive_root(self, slug: str) -> str:
        return os.path.join(self._agent_dir(slug), "skills-archive")

    @staticmethod
    def _read_folder(folder: str) -> dict[str, str]:
        files = {}
        for root, dirs, names in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for file_name in sorted(names):
                path = os.path.join(root, file_name)
                relative = os.path.relpath(path, folder).replace(os.sep, "/")
                if file_name.startswith(".") or os.path.islink(path) or not SKILL_FILE.match(relative):
                    continue
                if os.path.getsize(path) > MAX_FILE_BYTES:
                    continue
                with open(path, encoding="utf-8", errors="replace") as handle:
                    files[relative] = handle.read()
        return files

    @staticmethod
    def _write_folder(folder: str, files: dict[str, str]) -> None:
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        for relative, text in files.items():
            path = os.path.join(folder, *relative.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            atomic_write(path, text.encode("utf-8"), 0o644)

    @staticmethod
    def _current(record: dict) -> Optional[dict]:
        return record["versions"][-1] if record["versions"] else None

    def _add_version(self, record: dict, files: dict, by: str, reason: str) -> dict:
        version = {"n": len(record["versions"]) + 1, "at": now_iso(), "by": by, "reason": reason, "kept": True,
                   "files": files}
        record["versions"].append(version)
        return version

    @staticmethod
    def _new_record(name: str, provenance: str) -> dict:
        return {"name": name, "provenance": provenance, "locked": False, "active": True, "status": "active",
                "versions": [], "pending": None, "uses": 0, "sessions": [],
                "last_used_at": None, "changed_outside": False, "changed_while_locked": False}

    def sync(self, slug: str) -> dict:
        """Brings the record in line with the files: outside changes and new folders are recorded."""
        doc = self._doc(slug)
        root = self._live_root(slug)
        changed = False
        folders = sorted(d for d in os.listdir(root) if SKILL_NAME.match(d)) if os.path.isdir(root) else []
        for name in folders:
            files = self._read_folder(os.path.join(root, name))
            if SKILL_MD not in files:
                continue
            record = doc["skills"].get(name)
            if record is None or record["status"] != "active":
                record = {**self._new_record(name, "outside"),
                          "pending": record["pending"] if record else None}
                doc["skills"][name] = record
                self._add_version(record, files, "outside", "Added outside Quillmoor")
                changed = True
            elif self._current(record)["files"] != files:
                self._add_version(record, files, "outside", "Changed outside Quillmoor")
                record["changed_outside"] = True
                record["changed_while_locked"] = record["locked"]
                changed = True
        for name, record in list(doc["skills"].items()):
            if record["status"] == "active" and name not in folders:
                # The folder was removed by hand: the skill is gone.
                del doc["skills"][name]
                changed = True
        if changed:
            self._save(slug)
        return doc

    def _legacy(self, slug: str) -> set:
        legacy = os.path.join(self._agent_dir(slug), "skills")
        return set(os.listdir(legacy)) if os.path.isdir(legacy) else set()

    def row(self, slug: str, record: dict, legacy: set) -> dict:
        current = self._current(record)
        files = current["files"] if current else (record["pending"] or {}).get("files", {})
        inner = front_matter(files.get(SKILL_MD, "")).get("name")
        pending = record["pending"]
        return {
            "name": record["name"],
            "description": front_matter(files.get(SKILL_MD, "")).get("description", ""),
            "status": record["status"],
            "active": record["active"],
            "provenance": record["provenance"],
            "locked": record["locked"],
            "pending": None if pending is None else {
                "id": pending["id"], "kind": pending["kind"], "files_changed": self._changed_files(record),
                "stale": pending["base_n"] != (current["n"] if current else 0)},
            "overrides": record["name"] if record["name"] in PACKAGED_NAMES else None,
            "n": current["n"] if current else 0,
            "uses": record["uses"],
            "sessions": len(record["sessions"]),
            "last_used_at": record["last_used_at"],
            "name_mismatch": inner if inner and inner != record["name"] else None,
            "shadowed_legacy": sorted(entry for entry in legacy if entry == record["name"]),
            "changed_while_locked": record["changed_while_locked"],
            "changed_outside": record["changed_outside"],
            "files": sorted(path for path in files if path != SKILL_MD),
        }

    def _changed_files(self, record: dict) -> list:
        current = self._current(record)
        before = current["files"] if current else {}
        return sorted(path for path, text in record["pending"]["files"].items() if before.get(path) != text)

    def listing(self, slug: str) -> tuple[list, list]:
        doc = self.sync(slug)
        legacy = self._legacy(slug)
        own = [self.row(slug, record, legacy) for _, record in sorted(doc["skills"].items())]
        archived = [self.row(slug, record, legacy) for _, record in sorted(doc["archived"].items())]
        return own, archived

    def _record(self, slug: str, name: str) -> dict:
        check_skill_name(name)
        record = self.sync(slug)["skills"].get(name)
        if record is None:
            raise Fail(404, f"No skill named '{name}' for this agent.")
        return record

    def _live(self, slug: str, name: str) -> dict:
        record = self._record(slug, name)
        if record["status"] != "active":
            raise Fail(409, f"'{name}' is only a proposal so far; approve it first.")
        return record

    # ---- reading ---------------------------------------------------------------------------
    def body(self, slug: str, name: str, n: Optional[int], proposal: Optional[str], file: Optional[str]) -> str:
        path = check_skill_file(file) if file is not None else SKILL_MD
        record = self._record(slug, name)
        if proposal is not None:
            pending = record["pending"]
            if pending is None or pending["id"] != proposal:
                raise Fail(404, f"No proposal '{proposal}' for '{name}'.")
            files = pending["files"]
        elif n is not None:
            version = next((v for v in record["versions"] if v["n"] == n), None)
            if version is None:
                raise Fail(404, f"'{name}' has no version {n}.")
            files = version["files"]
        else:
            current = self._current(record)
            files = current["files"] if current else {}
        if path not in files:
            raise Fail(404, f"'{name}' has no file {path}.")
        return files[path]

    def history(self, slug: str, name: str) -> dict:
        record = self._record(slug, name)
        current = self._current(record)
        return {"current": current["n"] if current else 0,
                "history": [{k: v[k] for k in ("n", "at", "by", "reason", "kept")} for v in reversed(record["versions"])]}

    # ---- the user's actions ----------------------------------------------------------------
    def set_active(self, slug: str, name: str, active: bool) -> None:
        self._live(slug, name)["active"] = active
        self._save(slug)

    def lock(self, slug: str, name: str, locked: bool) -> None:
        record = self._live(slug, name)
        record["locked"] = locked
        if not locked:
            record["changed_while_locked"] = False
        self._save(slug)

    def restore(self, slug: str, name: str, n: int) -> None:
        record = self._live(slug, name)
        version = next((v for v in record["versions"] if v["n"] == n), None)
        if version is None or not version["kept"]:
            raise Fail(404, f"'{name}' has no version {n} that can be restored.")
        self._write_folder(os.path.join(self._live_root(slug), name), version["files"])
        self._add_version(record, dict(version["files"]), "owner", f"Restored version {n}")
        record["changed_outside"] = False
        record["changed_while_locked"] = False
        self._save(slug)

    def mark_mine(self, slug: str, name: str) -> None:
        record = self._live(slug, name)
        record.update(provenance="owner", changed_outside=False, changed_while_locked=False)
        self._save(slug)

    def archive(self, slug: str, name: str) -> None:
        record = self._live(slug, name)
        doc = self._doc(slug)
        if name in doc["archived"]:
            raise Fail(409, f"An archived skill named '{name}' exists already; restore or rename it first.")
        target = os.path.join(self._archive_root(slug), name)
        os.makedirs(self._archive_root(slug), exist_ok=True)
        if os.path.exists(target):
            shutil.rmtree(target)
        shutil.move(os.path.join(self._live_root(slug), name), target)
        record["pending"] = None
        doc["archived"][name] = doc["skills"].pop(name)
        self._save(slug)

    def unarchive(self, slug: str, name: str) -> None:
        check_skill_name(name)
        doc = self.sync(slug)
        record = doc["archived"].get(name)
        if record is None:
            raise Fail(404, f"No archived skill named '{name}'.")
        if name in doc["skills"]:
            raise Fail(409, f"A skill named '{name}' is in use; archive or rename it first.")
        source = os.path.join(self._archive_root(slug), name)
        target = os.path.join(self._live_root(slug), name)
        if os.path.isdir(source):
            os.makedirs(self._live_root(slug), exist_ok=True)
            shutil.move(source, target)
        else:
            self._write_folder(target, self._current(record)["files"])
        doc["skills"][name] = doc["archived"].pop(name)
        self._save(slug)

    def _pending(self, slug: str, name: str, proposal_id: str) -> dict:
        record = self._record(slug, name)
        pending = record["pending"]
        if pending is None or pending["id"] != proposal_id:
            raise Fail(404, f"No proposal '{proposal_id}' for '{name}'.")
        return record

    def approve(self, slug: str, name: str, proposal_id: str) -> None:
        record = self._pending(slug, name, proposal_id)
        pending = record["pending"]
        current = self._current(record)
        if pending["base_n"] != (current["n"] if current else 0):
            raise Fail(409, f"'{name}' changed after this proposal was made, so it can’t be applied. "
                            "Ask the agent to propose it again.")
        files = {**(current["files"] if current else {}), **pending["files"]}
        self._write_folder(os.path.join(self._live_root(slug), name), files)
        self._add_version(record, files, "agent", pending["reason"])
        record["pending"] = None
        record["status"] = "active"
        self._save(slug)

    def decline(self, slug: str, name: str, proposal_id: str) -> None:
        record = self._pending(slug, name, proposal_id)
        record["pending"] = None
        if record["status"] != "active":
            del self._doc(slug)["skills"][name]
        self._save(slug)

    # ---- the agent's side ------------------------------------------------------------------
    def mode(self, slug: str) -> str:
        learned = self.agents.get(slug)["config"].get("learned_skills")
        mode = learned.get("mode") if isinstance(learned, dict) else None
        return mode if mode in LEARNING_MODES else "ask"

    def learn(self, slug: str, name: str, what: str) -> str:
        """The agent writes down what it learned as a skill; answers the sentence it says about it."""
        if not SKILL_NAME.match(name):
            return "That isn’t a name I can give a skill: letters, digits, '-' and '_' only."
        mode = self.mode(slug)
        if mode == "off":
            return "Writing skills is turned off for me, so I’ll only keep that in mind for this chat."
        doc = self.sync(slug)
        record = doc["skills"].get(name)
        if record is not None and record["locked"]:
            return f"My skill *{name}* is locked, so I left it as it is."
        current = self._current(record) if record else None
        lesson = " ".join(what.split())[:160] or "what we just did"
        if current is None:
            files = {SKILL_MD: skill_md(name, f"How to handle {name.replace('-', ' ')}.", [lesson])}
            kind = "create"
        else:
            text = current["files"][SKILL_MD].rstrip("\n") + f"\n- {lesson}\n"
            examples = current["files"].get("examples.md", "# Examples\n") + f"\n- {self.today()}: {lesson}\n"
            files = {SKILL_MD: text, "examples.md": examples}
            kind = "patch"
        reason = f"Learned from the conversation: {lesson}"
        if record is None:
            record = self._new_record(name, "agent")
            record["status"] = "proposed"
            doc["skills"][name] = record
        if mode == "auto":
            merged = {**(current["files"] if current else {}), **files}
            self._write_folder(os.path.join(self._live_root(slug), name), merged)
            version = self._add_version(record, merged, "agent", reason)
            record["status"] = "active"
            record["pending"] = None
            self._save(slug)
            return f"I wrote that into my skill *{name}* (version {version['n']})."
        proposal_id = f"proposal-{doc['next_proposal']}"
        doc["next_proposal"] += 1
        record["pending"] = {"id": proposal_id, "kind": kind, "files": files, "reason": reason,
                             "base_n": current["n"] if current else 0, "at": now_iso()}
        self._save(slug)
        return f"I drafted {'a new skill' if kind == 'create' else 'a change to my skill'} *{name}*. " \
               "It waits for your OK in Settings → Skills."

    def note_use(self, slug: str, session: str, message: str) -> None:
        """A message that names a live, turned-on skill counts as a use of it."""
        if slug not in self.agents.doc["agents"]:
            return
        doc = self._doc(slug)
        words = set(re.findall(r"[A-Za-z0-9_-]+", message))
        used = [r for n, r in doc["skills"].items() if n in words and r["status"] == "active" and r["active"]]
        for record in used:
            record["uses"] += 1
            if session not in record["sessions"]:
                record["sessions"].append(session)
            record["last_used_at"] = now_iso()
        if used:
            self._save(slug)
