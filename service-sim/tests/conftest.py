"""Runs the service as a real process on a free port with a temporary data folder; tests talk to
it over HTTP and WebSocket with aiohttp's client inside `asyncio.run`."""

from __future__ import annotations

import asyncio
import json
import os
import socket
import subprocess
import sys
import time
from pathlib import Path

import aiohttp
import pytest

PACKAGE_ROOT = Path(__file__).resolve().parent.parent


def free_port() -> int:
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class Service:
    def __init__(self, data_dir: Path, extra_args=(), env=None) -> None:
        self.data_dir = data_dir
        self.extra_args = list(extra_args)
        self.env = env
        self.proc = None
        self.port = None

    @property
    def base(self) -> str:
        return f"http://127.0.0.1:{self.port}"

    @property
    def token(self) -> str:
        return json.loads((self.data_dir / "auth" / "tolved_token.json").read_text())["token"]

    @property
    def headers(self) -> dict:
        return {"Authorization": f"Bearer {self.token}"}

    def start(self) -> "Service":
        self.port = free_port()
        env = dict(os.environ if self.env is None else self.env)
        env["PYTHONPATH"] = str(PACKAGE_ROOT)
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "tolved", "--port", str(self.port), "--data-dir", str(self.data_dir),
             "--speed", "0", *self.extra_args],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("service exited: " + self.proc.stderr.read().decode())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=0.2):
                    return self
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("service did not start listening")

    def stop(self) -> None:
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.proc.stderr.close()

    def run(self, scenario):
        """Run `scenario(client)` against the service, with a client that carries the token."""
        async def main():
            async with aiohttp.ClientSession(headers=self.headers) as http:
                return await asyncio.wait_for(scenario(Client(self, http)), 30)
        return asyncio.run(main())


class Client:
    def __init__(self, service: Service, http: aiohttp.ClientSession) -> None:
        self.service = service
        self.http = http

    async def call(self, method: str, path: str, body=None, **kwargs):
        if body is not None:
            kwargs["json"] = body
        async with self.http.request(method, self.service.base + path, **kwargs) as response:
            text = await response.text()
            try:
                data = json.loads(text) if text else None
            except ValueError:
                data = text
            return response.status, data

    async def make_agent(self, slug: str, start: bool = True):
        status, _ = await self.call("POST", "/agents", {"slug": slug, "name": slug.title(), "emoji": "🦉"})
        assert status == 201
        if start:
            assert (await self.call("POST", f"/agents/{slug}/start"))[0] == 200

    def socket(self, slug: str, session: str = "main"):
        return self.http.ws_connect(f"{self.service.base.replace('http', 'ws')}/agents/{slug}/chat?session_slug={session}")

    def room_socket(self, room_id: str):
        return self.http.ws_connect(f"{self.service.base.replace('http', 'ws')}/conversations/{room_id}/stream")


async def frames_until(ws, done, limit: int = 2000) -> list:
    """Collect frames until `done(frame)` is true for one of them (that one included)."""
    frames = []
    for _ in range(limit):
        frame = await asyncio.wait_for(ws.receive_json(), 10)
        frames.append(frame)
        if done(frame):
            return frames
    raise AssertionError("no final frame")


def is_turn_end(frame: dict) -> bool:
    return frame.get("type") in ("turn_result", "error") or frame.get("event_type") in (
        "TurnCompleted", "TurnFailed", "TurnCancelled")


@pytest.fixture
def service(tmp_path):
    svc = Service(tmp_path / "data").start()
    yield svc
    svc.stop()
