"""`python -m tolved --port 9410`: run the stand-in service on the loopback address."""

from __future__ import annotations

import argparse
import os
import sys

from aiohttp import web

from .app import Config, build_app
from .channels import SidecarOptions
from .paths import ensure_token, resolve_data_dir
from .providers import OUTCOMES


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="python -m tolved", description="Local stand-in for the background service.")
    parser.add_argument("--port", type=int, default=9410)
    parser.add_argument("--host", default="127.0.0.1", choices=["127.0.0.1"],
                        help="the service listens on the loopback address only")
    parser.add_argument("--data-dir", help="data folder (default: the same rule as the desktop shell)")
    parser.add_argument("--seed-demo", action="store_true",
                        help="create a few agents with history when none exist (also TOLVED_SEED_DEMO=1, for "
                             "runs where the desktop shell starts the service with its fixed command line)")
    parser.add_argument("--fresh-user", action="store_true",
                        help="a data folder seen for the first time starts as a new user's computer: no agents, "
                             "Claude Code not installed, signed out (also TOLVED_FRESH_USER=1); wins over --seed-demo")
    parser.add_argument("--claude-sign-in", choices=OUTCOMES, default=os.environ.get("TOLVED_CLAUDE_SIGN_IN") or "ok",
                        help="whether Claude sign-ins succeed: ok, fail (every one) or fail-once (the first one only); "
                             "also TOLVED_CLAUDE_SIGN_IN")
    parser.add_argument("--claude-install", choices=OUTCOMES, default=os.environ.get("TOLVED_CLAUDE_INSTALL") or "ok",
                        help="whether installing Claude Code works: ok, fail or fail-once; also TOLVED_CLAUDE_INSTALL")
    parser.add_argument("--speed", type=float, default=1.0, help="pacing factor: 0 = no delays, 1 = realistic")
    parser.add_argument("--allow-origin", action="append", default=[], help="another origin allowed by CORS")
    parser.add_argument("--seed-history", type=int, default=int(os.environ.get("TOLVED_SEED_HISTORY") or 0),
                        metavar="N", help="for benchmarks: a running agent 'bench', first in the roster, whose main "
                                          "chat holds N messages (also TOLVED_SEED_HISTORY=N)")
    sidecar = parser.add_argument_group("WhatsApp sidecar")
    sidecar.add_argument("--sidecar-qr-seconds", type=float, default=4.0,
                         help="how long each pairing code shows before the next one (default 4)")
    sidecar.add_argument("--sidecar-scan-after", type=int, default=3,
                         help="pairing codes shown before the phone links; 0 = nobody scans and the pairing "
                              "times out (default 3)")
    sidecar.add_argument("--sidecar-fails", type=int, default=0, help="the first N sidecar starts fail")
    sidecar.add_argument("--sidecar-no-runtime", action="store_true",
                         help="no Node.js runtime for the sidecar: it is not managed and must be launched by hand")
    browser = parser.add_argument_group("browser runtime")
    browser.add_argument("--browser-install-seconds", type=float, default=3.0,
                         help="how long installing the browser runtime takes (default 3)")
    browser.add_argument("--browser-install-fails", action="store_true",
                         help="installing the browser runtime ends in a failure")
    parser.add_argument("--no-google-app", action="store_true",
                        help="the installation has no Google app set up: agents cannot connect Google")
    args = parser.parse_args(argv)
    if args.speed < 0:
        parser.error("--speed must be 0 or more")
    if args.sidecar_qr_seconds <= 0 or args.sidecar_scan_after < 0 or args.sidecar_fails < 0:
        parser.error("--sidecar-qr-seconds must be above 0; --sidecar-scan-after and --sidecar-fails 0 or more")
    for name in ("claude_sign_in", "claude_install"):
        if getattr(args, name) not in OUTCOMES:
            parser.error(f"--{name.replace('_', '-')} must be one of {', '.join(OUTCOMES)}")
    return args


def main(argv=None) -> int:
    args = parse_args(sys.argv[1:] if argv is None else argv)
    data_dir = args.data_dir or resolve_data_dir(os.environ)
    if not data_dir:
        print("could not resolve the data folder: set QUILLMOOR_DATA_DIR or pass --data-dir", file=sys.stderr)
        return 2
    os.makedirs(data_dir, exist_ok=True)
    token = ensure_token(data_dir)
    fresh_user = args.fresh_user or os.environ.get("TOLVED_FRESH_USER") == "1"
    config = Config(data_dir=data_dir, token=token, speed=args.speed, origins=args.allow_origin,
                    launch_mode=os.environ.get("QUILLMOOR_LAUNCH_MODE") or None,
                    sidecar=SidecarOptions(qr_seconds=args.sidecar_qr_seconds, scan_after=args.sidecar_scan_after,
                                           fails=args.sidecar_fails, no_runtime=args.sidecar_no_runtime),
                    fresh_user=fresh_user, claude_sign_in=args.claude_sign_in, claude_install=args.claude_install,
                    browser_install_seconds=max(0.0, args.browser_install_seconds),
                    browser_install_fails=args.browser_install_fails, google_app=not args.no_google_app)
    app = build_app(config)
    if not fresh_user and (args.seed_demo or os.environ.get("TOLVED_SEED_DEMO") == "1"):
        from .demo import seed
        seed(app)
    if args.seed_history > 0:
        from .bench import seed_history
        seed_history(app["agents"], args.seed_history)
    print(f"listening on http://127.0.0.1:{args.port} (data: {data_dir})", file=sys.stderr, flush=True)
    web.run_app(app, host="127.0.0.1", port=args.port, print=None, handle_signals=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
