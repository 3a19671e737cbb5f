"""Builds the service's application from its configuration."""

from __future__ import annotations

import os
from dataclasses import dataclass, field as dc_field
from typing import Optional

from aiohttp import web

from . import SERVICE_NAME, __version__, routes_agents
from .agents import Agents
from .channels import SidecarOptions
from .connected_apps import BROWSER_PATHS
from .http import DEFAULT_ORIGINS, MAX_UPLOAD_BYTES, json_response, make_middlewares
from .store import Store


@dataclass
class Config:
    data_dir: str
    token: str
    speed: float = 1.0
    origins: list = dc_field(default_factory=list)
    launch_mode: Optional[str] = None
    sidecar: SidecarOptions = dc_field(default_factory=SidecarOptions)
    #: A data folder seen for the first time starts as a new user's computer (see providers.py).
    fresh_user: bool = False
    #: Whether Claude sign-ins and Claude Code installs work: "ok", "fail" or "fail-once".
    claude_sign_in: str = "ok"
    claude_install: str = "ok"
    #: Seconds the browser runtime's installation takes, and whether it ends in a failure.
    browser_install_seconds: float = 3.0
    browser_install_fails: bool = False
    #: Whether the installation has a Google app set up, so agents can connect Google.
    google_app: bool = True


def build_app(config: Config) -> web.Application:
    origins = list(DEFAULT_ORIGINS) + list(config.origins)
    app = web.Application(middlewares=make_middlewares(config.token, origins, open_paths=BROWSER_PATHS), client_max_size=MAX_UPLOAD_BYTES)
    store = Store(config.data_dir)
    # Before anything is saved: whether this data folder is new to the service.
    app["fresh_data"] = not store.has("settings")
    app["config"] = config
    app["store"] = store
    app["agents"] = Agents(store, config.data_dir, config.speed)

    async def health(request):
        # The shell's probe reads this to tell its own desktop service from anything else on the port.
        return json_response({"service": SERVICE_NAME, "launch_mode": config.launch_mode, "version": __version__})

    app.router.add_get("/health", health)
    routes_agents.setup(app)

    from . import providers, rooms, routes_catalogue, updates
    rooms.setup(app)
    routes_catalogue.setup(app)
    updates.setup(app)
    providers.setup(app)

    async def on_shutdown(app):
        for task in list(app["agents"].tasks.values()):
            task.cancel()
        for sockets in list(app["agents"].sockets.values()):
            for ws, _ in list(sockets):
                await ws.close(code=1001, message=b"service stopping")
        for ws in list(app.get("room_sockets_all", [])):
            await ws.close(code=1001, message=b"service stopping")

    app.on_shutdown.append(on_shutdown)
    return app
