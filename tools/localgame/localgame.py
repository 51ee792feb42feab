#!/usr/bin/env python3
"""The game's servers for one local client: the update server over a cache
folder and the web host whose launcher configuration points at it.

It plays the launcher's and the operator's side: it starts
tools/updateserver/server.py and tools/webhost/webhost.py on 127.0.0.1,
writes the launcher parameters that name the update server, and prints the
argument a launcher gives the client to fetch that configuration. It shares
no code with the client.

    python3 tools/localgame/localgame.py --cache DIR [--logs DIR]
        [--token T] [--script "opcode:HEX;..."] [--state-scenario NAME]
        [--pacing-npc] [--play all|none|walk,npcs,...] [--peer-control FILE]
        [--server-arg=--refuse --server-arg=6 ...]
    READY {"launch": "tb-launch://127.0.0.1:P/l=0/jav_config.ws",
           "web_port": P, "primary_port": .., "secondary_port": ..,
           "http_port": .., "update_log": PATH, "web_log": PATH,
           "log": the update server's log again}

It also starts tools/loginpeer/loginpeer.py: the lobby on its port a and the
game world on its port b ("lobby_port", "game_port", the public login key
file "login_key" and the same key as the client's setting text
"<modulus hex>:<exponent hex>" in "login_key_setting" in READY); a client
with the launcher's tokens ("VX_ACCESS_TOKEN", "VX_REFRESH_TOKEN" in its
environment) signs in through the web host's token service (launcher
parameter 53) with the play token the peer expects, reaches the lobby, and
logs in to the world the lobby assigns (the peer's port b), which then sends
the game peer's game frame and state sequence once (--state-scenario, "game"
by default). With --peer-control FILE the world also sends, at once, every
line ("opcode:hex;...") appended to FILE (tools/loginpeer --control).

Launcher parameters written: 27 (endpoint A number) 1; 35 (server address)
http://127.0.0.1:<web port>/; 25 (environment) 4, the local environment, in
which the empty update hosts (37, 49) become the server address's host;
5 (game) 0; 6 (language) 0; 29 (update token); 42 and 41 (the update
server's primary and secondary ports); 38 (update server number) the HTTP
port minus 7000, since the client's HTTP base address is port 7000 + number;
45 and 46 (endpoint A, the game world) the login peer's port b; 47 and 48
(endpoint B, the lobby) its port a; 53, 54 and 55 (the token service).

What the world does while the client plays in it (--play, a
comma-separated list, "all" by default, "none" for a world that only
answers the login and the scripted packets):

  walk         a walk order moves the local player there, one tile a tick
  npcs         the pacing NPC (as --pacing-npc): it arrives after the state
               sequence and walks one tile every second, east and back
  visitor      a second player arrives, walks, says a line in public chat
               and leaves, again and again
  items        the frame's "Drop" drops a cube at the player's feet; its
               "Take" takes it (and the cube the world starts with) away
  dialogue     an NPC's "Talk-to" opens the test world's dialogue
               (interface 14) with its first page; each continue shows the
               next page's line, the last closes it
  region       walking near the loaded area's edge sends a region rebuild
               around the player
  camera       walking onto the lookout tile plays a camera sequence
  environment  crossing into the other map square changes the environment

and one that "all" leaves out, since it needs the crowded town's cache
(tools/defgen cache --crowd):

  crowd        150 NPCs and 50 players walk round the player, in and out of
               view, and 20 piles of 50 items lie near it

All but npcs are the game world of tools/gamepeer/gameworld.py (the login
peer's --game-world), whose docstring tells the packets and the records
each writes to the login peer's log ("walk_request", "walk_step",
"visitor", "item_drop", "item_take", "dialogue_open", "dialogue_page",
"dialogue_close", "region_change", "camera_sequence", "environment",
"crowd"); the
client's packets are logged as "client_packet" records (opcode, bytes).

SIGTERM or SIGINT stops the servers and then this program (status 0).
Python 3 standard library only.
"""

import argparse
import json
import os
import random
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NUMBERED_PORT_BASE = 7000
PLAY_FEATURES = ("walk", "npcs", "visitor", "items", "dialogue", "region", "camera", "environment", "crowd")
# Features "all" leaves out.
OWN_FEATURES = ("crowd",)


def free_port(low):
    """A port above `low` that is free now (the HTTP port must exceed 7000)."""
    for _ in range(200):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            port = 0 if _ == 0 else random.randint(max(low, 20000), 60000)
            s.bind(("127.0.0.1", port))
            port = s.getsockname()[1]
            if port > low:
                return port
        except OSError:
            pass
        finally:
            s.close()
    raise SystemExit("localgame: no free port above %d" % low)


def key_setting(path):
    """The public key file's modulus and exponent as "<modulus hex>:<exponent hex>"."""
    values = {}
    with open(path) as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                name, value = line.strip().split("=", 1)
                values[name] = value
    return "%s:%s" % (values["modulus"], values["exponent"])


def start(args, name):
    """Starts a peer and answers (process, its READY object)."""
    process = subprocess.Popen([sys.executable] + args, stdout=subprocess.PIPE)
    deadline = time.monotonic() + 60
    line = b""
    while not line.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], 0.1)
        if ready:
            chunk = process.stdout.read1(1) if hasattr(process.stdout, "read1") else process.stdout.read(1)
            if not chunk:
                break
            line += chunk
    if not line.startswith(b"READY "):
        process.kill()
        process.wait()
        raise SystemExit("localgame: %s did not start" % name)
    return process, json.loads(line[6:].decode())


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--cache", required=True, help="cache folder written by cachegen")
    p.add_argument("--logs", help="folder of the servers' logs (default: a new temporary folder)")
    p.add_argument("--token", default="local", help="update token (launcher parameter 29)")
    p.add_argument("--script", default="129:05;13:01",
                   help="game packets the login peer sends every second after a login (opcode:hex;...)")
    p.add_argument("--state-scenario", default="game",
                   help="game-state sequence the login peer sends once after a world login "
                        "(tools/gamepeer scenarios; empty for none)")
    p.add_argument("--pacing-npc", action="store_true",
                   help="the world also has the game peer's pacing NPC: it arrives after the state "
                        "sequence and walks one tile every second, east and back")
    p.add_argument("--play", default="all",
                   help="what the world does while the client plays: all, none or a list of "
                        + ",".join(PLAY_FEATURES))
    p.add_argument("--peer-control", default="",
                   help="file whose appended lines (opcode:hex;...) the game world sends to the client at once")
    p.add_argument("--server-arg", action="append", default=[], help="one more argument for the update server")
    args = p.parse_args()

    if args.play.strip() == "all":
        play = set(PLAY_FEATURES) - set(OWN_FEATURES)
    elif args.play.strip() in ("", "none"):
        play = set()
    else:
        play = {name.strip() for name in args.play.split(",") if name.strip()}
    if play - set(PLAY_FEATURES):
        p.error("unknown --play features: %s" % ", ".join(sorted(play - set(PLAY_FEATURES))))
    pacing = args.pacing_npc or "npcs" in play
    game_world = ",".join(name for name in PLAY_FEATURES if name in play and name != "npcs")
    logs = args.logs or tempfile.mkdtemp(prefix="localgame-")
    os.makedirs(logs, exist_ok=True)
    children = []

    def stop(*_, status=0):
        for child in children:
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
        for child in children:
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
        sys.exit(status)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # The HTTP port is chosen here and bound by the update server a moment
    # later: another process may take it in between (test suites start many
    # local worlds at once), so a server that could not start is started
    # again on another port.
    for attempt in range(8):
        http_port = free_port(NUMBERED_PORT_BASE)
        try:
            update, update_ready = start([os.path.join(TOOLS, "updateserver", "server.py"), "--cache", args.cache,
                                          "--http-port", str(http_port),
                                          "--log", os.path.join(logs, "updateserver.jsonl")]
                                         + args.server_arg, "the update server")
            break
        except SystemExit:
            if attempt == 7:
                raise
    children.append(update)
    # The lobby (port a) and the game world (port b) the client signs in to
    # with the play token the web host hands out for the launcher's tokens.
    # The lobby assigns the world on port b; once logged in, both send two
    # game packets every second, which the client reads while it sends its
    # keep-alives. Right after the world login the peer also sends the game
    # peer's state sequence once (item containers, variables, chat lines...).
    login, login_ready = start([os.path.join(TOOLS, "loginpeer", "loginpeer.py"),
                                "--login-key", os.path.join(TOOLS, "keys", "test_login.key"),
                                "--a", "lobby", "--b", "world", "--token", "play-token",
                                "--world", "127.0.0.1:b:b:1", "--script", args.script, "--every", "1",
                                "--state-scenario", args.state_scenario,
                                "--log", os.path.join(logs, "loginpeer.jsonl")]
                               + (["--world-scenario", "pacing_arrival", "--world-steps", "pacing"]
                                  if pacing else [])
                               + (["--game-world", game_world] if game_world else [])
                               + (["--control", args.peer_control] if args.peer_control else []), "the login peer")
    children.append(login)
    params = {
        "param": [
            ["27", "1"],
            ["35", "http://127.0.0.1:${http_port}/"],
            ["25", "4"],
            ["5", "0"],
            ["6", "0"],
            ["29", args.token],
            ["38", str(update_ready["http_port"] - NUMBERED_PORT_BASE)],
            ["41", str(update_ready["secondary_port"])],
            ["42", str(update_ready["primary_port"])],
            ["53", "http://127.0.0.1:${http_port}/"],
            ["54", "http://127.0.0.1:${http_port}/"],
            ["55", "local"],
            ["45", str(login_ready["port_b"])],
            ["46", str(login_ready["port_b"])],
            ["47", str(login_ready["port_a"])],
            ["48", str(login_ready["port_a"])],
        ],
        "other": {"server_version": "917"},
    }
    params_path = os.path.join(logs, "params.json")
    with open(params_path, "w") as f:
        json.dump(params, f)
    web, web_ready = start([os.path.join(TOOLS, "webhost", "webhost.py"), "--params", params_path,
                            "--log", os.path.join(logs, "webhost.jsonl")], "the web host")
    children.append(web)

    ready = {
        "launch": "tb-launch://127.0.0.1:%d/l=0/jav_config.ws" % web_ready["http_port"],
        "web_port": web_ready["http_port"],
        "primary_port": update_ready["primary_port"],
        "secondary_port": update_ready["secondary_port"],
        "http_port": update_ready["http_port"],
        "update_log": update_ready["log"],
        "log": update_ready["log"],
        "web_log": web_ready["log"],
        "lobby_port": login_ready["port_a"],
        "game_port": login_ready["port_b"],
        "login_key": os.path.join(TOOLS, "keys", "test_login.pub"),
        "login_key_setting": key_setting(os.path.join(TOOLS, "keys", "test_login.pub")),
        "login_log": login_ready["log"],
    }
    if "raw_port" in update_ready:
        ready["raw_port"] = update_ready["raw_port"]
    sys.stdout.write("READY " + json.dumps(ready) + "\n")
    sys.stdout.flush()
    while True:
        for child in children:
            if child.poll() is not None:
                sys.stderr.write("localgame: a server stopped (status %d)\n" % child.returncode)
                stop(status=1)
        time.sleep(0.2)


if __name__ == "__main__":
    main()
