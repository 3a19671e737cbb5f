"""The HTTP edge: token check, CORS for the shell's and the development server's origins, JSON
errors with a `detail` the interface shows, and strict reading of bodies and path parameters."""

from __future__ import annotations

import hmac
import json
import re
from typing import Any, Iterable, Optional

from aiohttp import web

SLUG = re.compile(r"^[a-z0-9](?:[a-z0-9-]{0,62}[a-z0-9])?$")
DESK_SLUG = re.compile(r"^desk-[0-9a-f]{12}$")
# Ids we hand out or accept as names: no separators, no dots at the start, bounded length.
SAFE_ID = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.:@+-]{0,127}$")
MAX_JSON_BYTES = 256 * 1024
MAX_UPLOAD_BYTES = 20 * 1024 * 1024

# The desktop window's own origin and the development server's.
DEFAULT_ORIGINS = ("quillmoor://app", "http://localhost:1420", "http://127.0.0.1:1420")


class Fail(Exception):
    """A refusal that reaches the caller as `{"detail": …}` with its status."""

    def __init__(self, status: int, detail: str, **extra: Any) -> None:
        super().__init__(detail)
        self.status = status
        self.detail = detail
        self.extra = extra


def json_response(value: Any, status: int = 200) -> web.Response:
    return web.Response(status=status, text=json.dumps(value, ensure_ascii=False), content_type="application/json")


def no_content() -> web.Response:
    return web.Response(status=204)


def valid_session_slug(value: str) -> bool:
    return value == "main" or bool(DESK_SLUG.match(value))


# Any session an agent holds: desktop chats, channel conversations ("tg-…", "wa-…"), routines'
# sessions ("cron-…") and rooms ("room-…"). Only desktop chats can be written to.
ANY_SESSION_SLUG = re.compile(r"^[a-z0-9][a-z0-9_.-]{0,127}$")


def any_session_param(value: str) -> str:
    if not ANY_SESSION_SLUG.match(value) or ".." in value:
        raise Fail(400, f"'{value}' is not a valid session.")
    return value


def slug_param(request: web.Request, name: str = "slug") -> str:
    value = request.match_info[name]
    if not SLUG.match(value):
        raise Fail(400, f"'{value}' is not a valid agent name: use lower-case letters, digits and '-'.")
    return value


def id_param(request: web.Request, name: str) -> str:
    value = request.match_info[name]
    if not SAFE_ID.match(value) or ".." in value:
        raise Fail(400, f"'{value}' is not a valid {name.replace('_', ' ')}.")
    return value


def session_param(value: Optional[str], default: str = "main") -> str:
    if value is None or value == "":
        return default
    if not valid_session_slug(value):
        raise Fail(400, f"'{value}' is not a valid chat session.")
    return value


async def read_json(request: web.Request, *, required: bool = True) -> Any:
    if request.content_length is not None and request.content_length > MAX_JSON_BYTES:
        raise Fail(413, f"The request body is too large (limit {MAX_JSON_BYTES // 1024} KiB).")
    raw = await request.content.read(MAX_JSON_BYTES + 1)
    if len(raw) > MAX_JSON_BYTES:
        raise Fail(413, f"The request body is too large (limit {MAX_JSON_BYTES // 1024} KiB).")
    if not raw.strip():
        if required:
            raise Fail(400, "The request needs a JSON body.")
        return None
    try:
        return json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as err:
        raise Fail(400, f"The request body is not valid JSON: {err}.")


async def read_object(request: web.Request, *, required: bool = True) -> dict:
    body = await read_json(request, required=required)
    if body is None:
        return {}
    if not isinstance(body, dict):
        raise Fail(422, "The request body must be a JSON object.")
    return body


def field(body: dict, name: str, kind: type | tuple, *, required: bool = False, default: Any = None,
          nullable: bool = False) -> Any:
    if name not in body:
        if required:
            raise Fail(422, f"'{name}' is required.")
        return default
    value = body[name]
    if value is None and nullable:
        return None
    kinds = kind if isinstance(kind, tuple) else (kind,)
    # JSON true is a Python int; a flag and a number must not stand in for each other.
    if isinstance(value, bool) and bool not in kinds:
        raise Fail(422, f"'{name}' has the wrong type.")
    if not isinstance(value, kinds):
        raise Fail(422, f"'{name}' has the wrong type.")
    return value


def str_list(body: dict, name: str, *, required: bool = False, pattern: Optional[re.Pattern] = None) -> Optional[list]:
    value = field(body, name, list, required=required)
    if value is None:
        return None
    for item in value:
        if not isinstance(item, str) or (pattern is not None and not pattern.match(item)):
            raise Fail(422, f"'{name}' must be a list of valid names.")
    return value


def _token_of(request: web.Request) -> Optional[str]:
    header = request.headers.get("Authorization", "")
    if header.startswith("Bearer "):
        return header[len("Bearer "):]
    return request.query.get("token")


def make_middlewares(token: str, origins: Iterable[str], open_paths: tuple = ()) -> list:
    """`open_paths`: path prefixes of pages a browser opens without the token (sign-in pages,
    which check a sign-in's own secret instead)."""
    allowed = set(origins)

    def cors_headers(request: web.Request) -> dict:
        origin = request.headers.get("Origin")
        if origin and origin in allowed:
            return {
                "Access-Control-Allow-Origin": origin,
                "Vary": "Origin",
                "Access-Control-Allow-Credentials": "true",
            }
        return {}

    @web.middleware
    async def edge(request: web.Request, handler):
        extra = cors_headers(request)
        if request.method == "OPTIONS" and "Access-Control-Request-Method" in request.headers:
            if not extra:
                return web.Response(status=403, text="origin not allowed")
            extra.update({
                "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
                "Access-Control-Allow-Headers": request.headers.get(
                    "Access-Control-Request-Headers", "Authorization, Content-Type"),
                "Access-Control-Max-Age": "600",
            })
            return web.Response(status=204, headers=extra)
        # A handler that streams its answer sends its headers itself, before this can add them.
        request["cors_headers"] = extra
        given = _token_of(request)
        open_page = request.method == "GET" and request.path.startswith(open_paths)
        if not open_page and (given is None or not hmac.compare_digest(given.encode(), token.encode())):
            response: web.StreamResponse = json_response({"detail": "Missing or wrong service token."}, 401)
        else:
            try:
                response = await handler(request)
            except Fail as err:
                response = json_response({"detail": err.detail, **err.extra}, err.status)
            except web.HTTPException as err:
                if err.status < 400:
                    raise
                response = json_response({"detail": err.reason}, err.status)
        if response.status >= 400 and not response.prepared and not request.content.at_eof():
            # Refused before its body was read: the caller may stop sending the rest, so this
            # connection must not carry another request that would be read as that rest.
            response.force_close()
        if extra and not response.prepared:
            response.headers.update(extra)
        return response

    return [edge]
