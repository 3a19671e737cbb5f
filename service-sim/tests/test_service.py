import asyncio
import json
import os
import socket

import aiohttp
import pytest

from conftest import Service, frames_until, is_turn_end


def raw_http10(port: int, token: str) -> bytes:
    with socket.create_connection(("127.0.0.1", port), timeout=3) as sock:
        sock.sendall(f"GET /health HTTP/1.0\r\nHost: 127.0.0.1:9410\r\nAuthorization: Bearer {token}\r\n"
                     "Connection: close\r\n\r\n".encode())
        data = b""
        while chunk := sock.recv(4096):
            data += chunk
    return data


def test_identity_answers_the_shells_http10_probe_and_closes(tmp_path):
    env = dict(os.environ, QUILLMOOR_LAUNCH_MODE="desktop")
    svc = Service(tmp_path / "d", env=env).start()
    try:
        data = raw_http10(svc.port, svc.token)
        head, _, body = data.partition(b"\r\n\r\n")
        assert head.startswith((b"HTTP/1.0 200 ", b"HTTP/1.1 200 "))
        assert json.loads(body)["service"] == "tolved"
        assert json.loads(body)["launch_mode"] == "desktop"
        assert raw_http10(svc.port, "wrong").startswith(b"HTTP/1.0 401")
    finally:
        svc.stop()


PROTECTED = [("GET", "/health"), ("GET", "/agents"), ("POST", "/agents"), ("GET", "/conversations"),
             ("GET", "/secrets"), ("PUT", "/agents/ada/config"), ("GET", "/system/update")]


def test_token_required_everywhere(service):
    async def scenario(c):
        await c.make_agent("ada")
        async with aiohttp.ClientSession() as anon:
            for method, path in PROTECTED:
                async with anon.request(method, service.base + path, json={}) as response:
                    assert response.status == 401, path
            for path in ("/agents/ada/chat", "/conversations/x/stream"):
                with pytest.raises(aiohttp.WSServerHandshakeError) as err:
                    await anon.ws_connect(service.base + path)
                assert err.value.status == 401
            async with anon.get(service.base + f"/agents?token={service.token}") as response:
                assert response.status == 200
    service.run(scenario)


def test_cors_only_for_allowed_origins(tmp_path):
    svc = Service(tmp_path / "d", extra_args=["--allow-origin", "http://127.0.0.1:5555"]).start()

    async def scenario(c):
        preflight = {"Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "authorization"}
        async with aiohttp.ClientSession() as anon:
            for origin, allowed in [("http://127.0.0.1:5555", True), ("http://localhost:1420", True),
                                    ("http://evil.example", False)]:
                async with anon.options(svc.base + "/agents", headers={"Origin": origin, **preflight}) as response:
                    assert (response.status == 204) is allowed
                    assert (response.headers.get("Access-Control-Allow-Origin") == origin) is allowed
        status, _ = await c.call("GET", "/agents", headers={"Origin": "http://evil.example"})
        assert status == 200  # the token still decides; the browser withholds the answer from that origin
    try:
        svc.run(scenario)
    finally:
        svc.stop()


def test_agent_lifecycle(service):
    async def scenario(c):
        await c.make_agent("ada", start=False)
        status, config = await c.call("GET", "/agents/ada/config")
        assert status == 200 and config["name"] == "Ada"
        config["busy_mode"] = {"desktop": "queue"}
        status, answer = await c.call("PUT", "/agents/ada/config", config)
        assert status == 200 and answer["reloaded"] is None  # not running: nothing to reload
        assert (await c.call("GET", "/agents/ada/config"))[1]["busy_mode"] == {"desktop": "queue"}
        async with c.socket("ada") as ws:
            msg = await ws.receive()
            assert msg.type == aiohttp.WSMsgType.CLOSE and msg.data == 4004
        await c.call("POST", "/agents/ada/start")
        assert (await c.call("GET", "/agents/ada/status"))[1]["status"] == "running"
        await c.call("POST", "/agents/ada/stop")
        assert (await c.call("GET", "/agents/ada/status"))[1]["status"] == "stopped"
        status, answer = await c.call("DELETE", "/agents/ada", {"delete_workspace": True, "copy_to": None})
        assert status == 200 and answer["files_left"] is False and not os.path.exists(answer["path"])
        assert (await c.call("GET", "/agents"))[1] == []
        assert (await c.call("GET", "/agents/ada/status"))[0] == 404
    service.run(scenario)


def test_streamed_turn_frames_positions_and_history(service):
    async def scenario(c):
        await c.make_agent("ada")
        async with c.socket("ada") as ws:
            await ws.send_json({"message": "use your tools and delegate, then a table"})
            frames = await frames_until(ws, is_turn_end)
        assert frames[0]["event_type"] == "TurnStarted"
        turn_id = frames[0]["turn_id"]
        assert all(f["turn_id"] == turn_id and f["channel"] == "desktop" for f in frames)
        result = frames[-1]
        assert result["type"] == "turn_result"
        streamed = "".join(f["text"] for f in frames if f.get("event_type") == "TextDelta" and not f.get("sidechain"))
        assert streamed == result["response"]
        # Each top-level tool sits where the text stood when it was called, counted in code points.
        text_so_far = ""
        calls = {}
        for f in frames:
            if f.get("event_type") == "TextDelta" and not f.get("sidechain"):
                text_so_far += f["text"]
            if f.get("event_type") == "ToolCall":
                calls[f["tool_use_id"]] = f
                if f["parent_tool_use_id"] is None:
                    assert result["tool_text_at"][f["tool_use_id"]] == len(text_so_far)
        children = [f for f in calls.values() if f["parent_tool_use_id"]]
        assert children and all(calls[f["parent_tool_use_id"]]["tool_name"] == "Task" for f in children)
        results = {f["tool_use_id"] for f in frames if f.get("event_type") == "ToolResult"}
        assert results == set(calls)
        assert "| Local agent | $0 |" in result["response"]
        assert any(f.get("text", "").count("|") and not f["text"].endswith("\n") for f in frames
                   if f.get("event_type") == "TextDelta")

        rows = (await c.call("GET", "/agents/ada/chats"))[1]
        conversation = rows[0]["conversation_id"]
        status, history = await c.call(
            "GET", f"/agents/ada/lcm/conversations/{conversation}/messages?latest=true&limit=100&include_tools=true")
        assert status == 200
        assert [m["role"] for m in history] == ["user", "assistant"]
        assert history[1]["content"] == result["response"]
        assert {t["id"]: t["text_at"] for t in history[1]["tools"] if t["parent"] is None} == result["tool_text_at"]
        status, latest = await c.call("GET", "/agents/ada/turns/latest?session_slug=main")
        assert status == 200 and latest["turn_id"] == turn_id
        assert (await c.call("GET", "/agents/ada/turns/latest?session_slug=desk-0123456789ab"))[0] == 204
    service.run(scenario)


def test_permission_waits_for_the_http_decision(service):
    async def scenario(c):
        await c.make_agent("ada")
        async with c.socket("ada") as ws:
            await ws.send_json({"message": "this needs permission"})
            frames = await frames_until(ws, lambda f: f.get("event_type") == "PermissionRequest")
            request = frames[-1]
            rows = (await c.call("GET", "/agents"))[1]
            assert rows[0]["has_pending_permission"] is True and rows[0]["busy"] is True
            assert (await c.call("POST", f"/agents/ada/permissions/{request['tool_use_id']}",
                                 {"decision": "maybe", "scope": "once"}))[0] == 422
            assert (await c.call("POST", f"/agents/ada/permissions/{request['tool_use_id']}",
                                 {"decision": "deny", "scope": "once"}))[0] == 200
            rest = await frames_until(ws, is_turn_end)
        kinds = [f.get("event_type") or f.get("type") for f in rest]
        assert kinds.index("PermissionResolved") < kinds.index("ToolResult") < kinds.index("turn_result")
        denied = next(f for f in rest if f.get("event_type") == "ToolResult")
        assert denied["is_error"] is True and "left the cache alone" in rest[-1]["response"]
        assert (await c.call("POST", f"/agents/ada/permissions/{request['tool_use_id']}",
                             {"decision": "allow", "scope": "once"}))[0] == 404
    service.run(scenario)


def test_steer_then_cancel(service, tmp_path):
    slow = Service(tmp_path / "slow", extra_args=["--speed", "0.2"]).start()

    async def scenario(c):
        await c.make_agent("ada")
        assert (await c.call("POST", "/agents/ada/steer", {"steer_id": "s0", "message": "x"}))[1] == {"outcome": "no_turn"}
        async with c.socket("ada") as ws:
            await ws.send_json({"message": "give me the long version"})
            await frames_until(ws, lambda f: f.get("event_type") == "TextDelta")
            answer = (await c.call("POST", "/agents/ada/steer",
                                   {"steer_id": "s1", "message": "focus on Friday", "session_slug": "main"}))[1]
            assert answer == {"outcome": "offered"}
            await frames_until(ws, lambda f: f.get("event_type") == "TurnSteered" and f["steer_id"] == "s1")
            assert (await c.call("POST", "/agents/ada/cancel-turn", {"session_slug": "main"}))[0] == 200
            frames = await frames_until(ws, is_turn_end)
        assert frames[-1]["event_type"] == "TurnCancelled"
        conversation = (await c.call("GET", "/agents/ada/chats"))[1][0]["conversation_id"]
        history = (await c.call("GET", f"/agents/ada/lcm/conversations/{conversation}/messages"))[1]
        assert [m["content"] for m in history if m["role"] == "user"] == ["give me the long version", "focus on Friday"]
    try:
        slow.run(scenario)
    finally:
        slow.stop()


def test_restart_keeps_agents_history_and_token(tmp_path):
    svc = Service(tmp_path / "d").start()

    async def before(c):
        await c.make_agent("ada")
        async with c.socket("ada") as ws:
            await ws.send_json({"message": "hello"})
            await frames_until(ws, is_turn_end)
        return (await c.call("GET", "/agents/ada/chats"))[1][0]["conversation_id"]

    token = svc.token
    conversation = svc.run(before)
    svc.stop()
    svc.start()

    async def after(c):
        assert [a["slug"] for a in (await c.call("GET", "/agents"))[1]] == ["ada"]
        history = (await c.call("GET", f"/agents/ada/lcm/conversations/{conversation}/messages"))[1]
        assert [m["role"] for m in history] == ["user", "assistant"]
    try:
        assert svc.token == token
        svc.run(after)
    finally:
        svc.stop()


BAD = [
    ("GET", "/agents/nobody/config", None, 404),
    ("POST", "/agents", "{not json", 400),
    ("POST", "/agents", {"slug": 5}, 422),
    ("POST", "/agents", {"slug": "../evil"}, 422),
    ("POST", "/agents", {"slug": "ok", "engine": ["claude"]}, 422),
    ("POST", "/agents", ["slug"], 422),
    ("POST", "/agents", {"slug": "big", "identity": "x" * 300_000}, 413),
    ("PUT", "/agents/ada/chats/..%2F..%2Fagents/title", {"title": "x"}, 400),
    ("GET", "/agents/ada/lcm/conversations/..%2Fagents/messages", None, 400),
    ("GET", "/agents/ADA/status", None, 400),
    ("GET", "/agents/ada/routines/..%2F..%2Fstate", None, 400),
    ("PUT", "/secrets/..%2Fx", {"value": "v"}, 400),
    ("PUT", "/agents/ada/chats/main/archived", {"archived": "yes"}, 422),
    ("DELETE", "/agents/ada", {"delete_workspace": True, "copy_to": "../../outside"}, 422),
    ("PATCH", "/agents/order", {"order": ["ada", "ghost"]}, 422),
    ("POST", "/groups", {"name": "g", "members": ["ghost"]}, 422),
]


def test_bad_input_is_refused_and_changes_nothing(service, tmp_path):
    async def scenario(c):
        await c.make_agent("ada")
        before = sorted(os.listdir(service.data_dir / "state")), (await c.call("GET", "/agents"))[1]
        for method, path, body, expected in BAD:
            kwargs = {"data": body} if isinstance(body, str) else {"json": body} if body is not None else {}
            status, answer = await c.call(method, path, **kwargs)
            assert status == expected, (method, path, status, answer)
            assert isinstance(answer, dict) and answer["detail"], path
        after = sorted(os.listdir(service.data_dir / "state")), (await c.call("GET", "/agents"))[1]
        assert after == before
        assert not os.path.exists(tmp_path / "outside")
    service.run(scenario)


def test_a_body_refused_unread_closes_the_connection(service):
    # The caller stops sending once refused; on a kept connection its next request would be
    # read as the rest of this body.
    head = (f"POST /agents HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {service.token}\r\n"
            "Content-Type: application/json\r\nContent-Length: 300000\r\n\r\n")
    with socket.create_connection(("127.0.0.1", service.port), timeout=10) as sock:
        sock.sendall(head.encode() + b"{" + b" " * 4096)
        answer = b""
        # Until the answer's head is in, or the service has closed the connection.
        while b"\r\n\r\n" not in answer and (chunk := sock.recv(4096)):
            answer += chunk
    status_line, *headers = answer.split(b"\r\n\r\n")[0].decode().split("\r\n")
    assert status_line.split()[1] == "413"
    assert "connection: close" in [h.lower() for h in headers]


def test_group_room_streams_over_the_room_socket(service):
    async def scenario(c):
        await c.make_agent("ada")
        await c.make_agent("bob")
        status, group = await c.call("POST", "/groups", {"name": "Home", "members": ["ada", "bob"]})
        assert status == 201
        room = (await c.call("POST", f"/groups/{group['id']}/new-chat"))[1]["room"]
        assert room["kind"] == "group" and room["group_id"] == group["id"]
        async with c.room_socket(room["id"]) as ws:
            snapshot = await ws.receive_json()
            assert snapshot["type"] == "snapshot" and snapshot["transcript"] == []
            assert (await c.call("POST", f"/conversations/{room['id']}/messages", {"text": "hi @bob"}))[0] == 200
            frames = await frames_until(ws, lambda f: f.get("type") == "room_turn_ended")
        kinds = [f.get("type") or f.get("event_type") for f in frames]
        assert kinds[0] == "room_message" and frames[0]["message"]["sender"] == "user:You"
        assert "room_turn_started" in kinds and "TextDelta" in kinds
        assert all(f["agent_slug"] == "bob" for f in frames if f.get("event_type"))
        reply = next(f["message"] for f in frames[1:] if f.get("type") == "room_message")
        assert reply["sender"] == "agent:bob" and reply["seq"] == 2
        assert (await c.call("GET", "/conversations/nope"))[0] == 404
    service.run(scenario)


def test_asking_another_agent_opens_a_room(service):
    async def scenario(c):
        await c.make_agent("ada")
        await c.make_agent("bob")
        async with c.socket("ada") as ws:
            await ws.send_json({"message": "ask bob about Friday"})
            frames = await frames_until(ws, is_turn_end)
        call = next(f for f in frames if f.get("event_type") == "ToolCall")
        assert call["tool_name"] == "mcp__inter_agent__open_agent_chat" and call["tool_input"]["agent"] == "agent:bob"
        rooms = (await c.call("GET", "/conversations"))[1]
        assert len(rooms) == 1 and rooms[0]["status"] == "closed"
        assert rooms[0]["participants"] == ["agent:ada", "agent:bob"]
    service.run(scenario)


def test_groups_take_member_strings_may_be_empty_and_come_with_a_room(service):
    async def scenario(c):
        await c.make_agent("ada")
        await c.make_agent("bob")
        status, group = await c.call("POST", "/groups", {"name": "Home", "members": ["agent:ada", "bob"]})
        assert status == 201 and group["members"] == ["ada", "bob"]
        room = (await c.call("GET", f"/conversations/{group['room_id']}"))[1]
        assert room["kind"] == "group" and room["participants"] == ["user:You", "agent:ada", "agent:bob"]
        # Adding in the member-string form next to stored slugs, then removing everyone.
        status, _ = await c.call("PATCH", f"/groups/{group['id']}", {"members": ["ada", "agent:bob", "agent:ada"]})
        assert status == 200
        assert (await c.call("PATCH", f"/groups/{group['id']}", {"members": []}))[1]["members"] == []
        for bad in (["agent:"], ["agent:nobody"], ["Ada Lovelace"]):
            assert (await c.call("PATCH", f"/groups/{group['id']}", {"members": bad}))[0] == 422, bad
        empty = (await c.call("POST", "/groups", {"name": "Later", "members": []}))[1]
        assert empty["members"] == [] and empty["room_id"]
        assert (await c.call("DELETE", f"/groups/{group['id']}"))[0] == 200
        room = (await c.call("GET", f"/conversations/{group['room_id']}"))[1]
        assert room["status"] == "closed"
    service.run(scenario)


def test_an_agent_speaking_in_a_room_is_busy(service):
    async def scenario(c):
        await c.make_agent("ada")
        group = (await c.call("POST", "/groups", {"name": "Home", "members": ["ada"]}))[1]
        async with c.room_socket(group["room_id"]) as ws:
            await ws.receive_json()
            assert (await c.call("POST", f"/conversations/{group['room_id']}/messages", {"text": "permission please"}))[0] == 200
            frames = await frames_until(ws, lambda f: f.get("event_type") == "PermissionRequest")
            row = (await c.call("GET", "/agents"))[1][0]
            assert row["busy"] is True and row["has_pending_permission"] is True
            assert (await c.call("POST", f"/agents/ada/permissions/{frames[-1]['tool_use_id']}",
                                 {"decision": "deny", "scope": "once"}))[0] == 200
            await frames_until(ws, lambda f: f.get("type") == "room_turn_ended")
        row = (await c.call("GET", "/agents"))[1][0]
        assert row["busy"] is False and row["has_pending_permission"] is False
    service.run(scenario)


def test_codex_tool_is_installed_before_chatgpt_sign_in(service):
    async def scenario(c):
        account = (await c.call("GET", "/system/codex"))[1]
        assert account["cli"]["state"] == "missing"
        status, account = await c.call("POST", "/system/codex/install")
        assert status == 200 and account["cli"]["state"] == "compatible"
        assert account["install_message"] == "Installed Codex CLI 0.46.0."
        account = (await c.call("POST", "/system/codex/install"))[1]
        assert account["install_message"] == "Codex CLI 0.46.0 is up to date."
        account = (await c.call("POST", "/system/codex/login"))[1]
        assert account["state"] == "waiting"
        assert account["auth_url"].startswith("https://auth.openai.com/oauth/authorize?")
    service.run(scenario)


def test_a_chat_not_yet_written_to_has_an_empty_history_and_an_unknown_one_none(service):
    async def scenario(c):
        await c.make_agent("ada")
        conversation = (await c.call("GET", "/agents/ada/chats"))[1][0]["conversation_id"]
        assert await c.call("GET", f"/agents/ada/lcm/conversations/{conversation}/messages?latest=true&limit=100") == (200, [])
        assert (await c.call("GET", "/agents/ada/lcm/conversations/conv-unknown/messages"))[0] == 404
    service.run(scenario)


def test_history_pages_walk_the_whole_conversation_once(service):
    async def scenario(c):
        await c.make_agent("ada")
        async with c.socket("ada") as ws:
            for i in range(7):
                await ws.send_json({"message": f"question {i}"})
                await frames_until(ws, is_turn_end)
        conversation = (await c.call("GET", "/agents/ada/chats"))[1][0]["conversation_id"]
        path = f"/agents/ada/lcm/conversations/{conversation}/messages"
        whole = (await c.call("GET", path))[1]
        assert [m["seq"] for m in whole] == list(range(1, 15))

        # Newest first, page by page, as a chat scrolled up reads it.
        pages, before = [], None
        while True:
            query = "?latest=true&limit=4" + (f"&before_seq={before}" if before else "")
            page = (await c.call("GET", path + query))[1]
            if not page:
                break
            pages.append([m["seq"] for m in page])
            before = page[0]["seq"]
        assert pages == [[11, 12, 13, 14], [7, 8, 9, 10], [3, 4, 5, 6], [1, 2]]
        # Forward from a point, oldest first.
        assert [m["seq"] for m in (await c.call("GET", path + "?after_seq=9&limit=3"))[1]] == [10, 11, 12]
        assert (await c.call("GET", path + "?latest=true&limit=0"))[1] == []
        assert (await c.call("GET", path + "?limit=x"))[0] == 400
    service.run(scenario)
