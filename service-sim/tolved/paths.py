"""Where the service keeps its files: the data folder rule shared with the desktop shell and
the token file the shell reads to reach us."""

from __future__ import annotations

import json
import os
import secrets
from typing import Callable, Mapping, Optional


def _get(env: Mapping[str, str], name: str) -> Optional[str]:
    value = env.get(name)
    return value if value else None


def _join(base: str, rest: str, sep: str) -> str:
    if base.endswith(("/", "\\")):
        return base + rest
    return base + sep + rest


def resolve_home(env: Mapping[str, str]) -> Optional[str]:
    profile = _get(env, "USERPROFILE")
    if profile:
        return profile
    drive, path = env.get("HOMEDRIVE"), env.get("HOMEPATH")
    if drive is not None and path is not None:
        # Windows splits the profile into a drive and a rooted path; they join with no separator.
        return drive + path
    home = env.get("HOME")
    return home if home is not None else None


def expand_tilde(value: str, home: Optional[str], sep: str) -> str:
    if home is None:
        return value
    if value == "~":
        return home
    if value.startswith(("~/", "~\\")):
        return _join(home, value[2:], sep)
    return value


def resolve_data_dir(env: Mapping[str, str], sep: str = os.sep) -> Optional[str]:
    """The same rule as the shell's, so both find one token file in the environment we inherit."""
    override = _get(env, "QUILLMOOR_DATA_DIR") or _get(env, "TOLVE_DATA_DIR")
    if override:
        return expand_tilde(override, resolve_home(env), sep)
    local = _get(env, "LOCALAPPDATA")
    if local:
        return _join(local, "Quillmoor", sep)
    home = resolve_home(env)
    if home:
        return _join(home, sep.join(["AppData", "Local", "Quillmoor"]), sep)
    return None


def atomic_write(path: str, data: bytes, mode: int = 0o600) -> None:
    """Write through a temporary file and a rename, so a crash never leaves half a file."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    tmp = f"{path}.{secrets.token_hex(6)}.tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)
    try:
        with os.fdopen(fd, "wb") as handle:
            handle.write(data)
            handle.flush()
            os.fsync(handle.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise


def token_path(data_dir: str) -> str:
    return os.path.join(data_dir, "auth", "tolved_token.json")


def read_valid_token(path: str) -> Optional[str]:
    try:
        with open(path, "rb") as handle:
            doc = json.loads(handle.read().decode("utf-8"))
    except (OSError, ValueError):
        return None
    token = doc.get("token") if isinstance(doc, dict) else None
    # The shell refuses a token with a line break, since it goes into a raw header line.
    if not isinstance(token, str) or not token or "\r" in token or "\n" in token:
        return None
    return token


def ensure_token(data_dir: str, make_token: Callable[[], str] = lambda: secrets.token_urlsafe(32)) -> str:
    """Keep a valid token across restarts so an open interface stays signed in; else write a fresh one."""
    path = token_path(data_dir)
    existing = read_valid_token(path)
    if existing is not None:
        try:
            os.chmod(path, 0o600)
        except OSError:
            pass
        return existing
    token = make_token()
    atomic_write(path, json.dumps({"token": token}).encode("utf-8"), 0o600)
    os.chmod(os.path.dirname(path), 0o700)
    return token
