"""Documents saved as JSON under `{data}/state/`; each save replaces its file atomically."""

from __future__ import annotations

import json
import os
import sys
import re
from typing import Any, Callable

from .paths import atomic_write

_NAME = re.compile(r"^[a-z0-9][a-z0-9_-]{0,80}$")


class Store:
    def __init__(self, data_dir: str) -> None:
        self.root = os.path.realpath(os.path.join(data_dir, "state"))
        os.makedirs(self.root, mode=0o700, exist_ok=True)

    def _path(self, name: str) -> str:
        # Names come from our own code and validated slugs only; the check keeps it that way.
        if not _NAME.match(name):
            raise ValueError(f"bad document name {name!r}")
        return os.path.join(self.root, name + ".json")

    def has(self, name: str) -> bool:
        return os.path.exists(self._path(name))

    def load(self, name: str, default: Callable[[], Any]) -> Any:
        try:
            with open(self._path(name), "rb") as handle:
                return json.loads(handle.read().decode("utf-8"))
        except FileNotFoundError:
            return default()
        except ValueError:
            # A damaged document is set aside rather than overwritten, so nothing is lost silently.
            path = self._path(name)
            os.replace(path, path + ".damaged")
            print(f"{path} could not be read; moved aside to {path}.damaged", file=sys.stderr, flush=True)
            return default()

    def save(self, name: str, value: Any) -> None:
        atomic_write(self._path(name), json.dumps(value, ensure_ascii=False, indent=1).encode("utf-8"))

    def delete(self, name: str) -> None:
        try:
            os.unlink(self._path(name))
        except FileNotFoundError:
            pass
