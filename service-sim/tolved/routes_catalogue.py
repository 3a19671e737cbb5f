"""The settings, accounts, skills, secrets and system families of the catalogue."""

from __future__ import annotations

from aiohttp import web


def setup(app: web.Application) -> None:
    pass
