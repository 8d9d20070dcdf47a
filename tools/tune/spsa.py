#!/usr/bin/env python3
"""Tunes Modern's named search numbers by SPSA over fastchess games: a measurement, not a test.

usage: /usr/bin/python3 tools/tune/spsa.py --engine build/qel --state /work/data/tune.json
           [--params NAME,NAME,...] [--iterations 100] [--pairs 8] [--concurrency 1]
           [--tc 5+0.05] [--hash 16] [--openings FILE] [--fastchess PATH] [--verify GAMES]

Each iteration moves every number by a random sign up for one engine and down for the other, plays
--pairs game pairs between the two (each pair one opening with colours swapped) and steps the
numbers toward the side that scored more. The state file keeps the values, the constants, the
iteration count and a log entry per iteration; a second run with the same file goes on from there
up to --iterations in all. The tuned values come out as one QEL_TUNE string; --verify GAMES then
plays them against the defaults (rounded up to whole pairs) and prints fastchess's result.
"""
import argparse
import collections
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile

FASTCHESS = "/work/shared/tools/fastchess"
OPENINGS = "/work/shared/data/openings.pgn"
# The search's pruning and reduction margins and divisors; depths, history and clock numbers stay.
DEFAULT_PARAMS = (
    "reverseFutilityMargin,nullMoveEvalDivisor,lateMoveBase,futilityBase,futilityPerDepth,"
    "quietExchangeMargin,captureExchangeMargin,quiescenceFutilityMargin,reductionBase,"
    "reductionDivisor,reductionHistoryDivisor"
)
ALPHA = 0.602
GAMMA = 0.101
# fastchess's lines of moves and search output are long and many: they are left out of the tail
# kept for messages.
NOISE = ("Info;", "Position;", "Moves;", "Warning; PV continues")
# A game lost on time or by an illegal move counts like any other, and is reported.
FORFEITS = {"time forfeit": "time losses", "illegal move": "illegal moves"}


def Fail(message):
    sys.exit("spsa: " + message)


def CleanEnvironment():
    # A QEL_TUNE of the caller's shell would reach the engine that is meant to play the defaults.
    environment = dict(os.environ)
    environment.pop("QEL_TUNE", None)
    return environment


def ReadTunables(engine):
    try:
        listing = subprocess.run([engine, "--tunables"], stdin=subprocess.DEVNULL, capture_output=True,
                                 text=True, timeout=30, env=CleanEnvironment())
    except (OSError, subprocess.TimeoutExpired) as error:
        Fail(f"cannot run {engine} --tunables: {error}")
    if listing.returncode != 0:
        Fail(f"{engine} --tunables failed: {listing.stderr.strip()}")
    tunables = {}
    for line in listing.stdout.splitlines():
        match = re.fullmatch(r"(\w+) (-?\d+) (-?\d+) (-?\d+)", line)
        if not match:
            Fail(f"{engine} --tunables printed a line that is not NAME VALUE LEAST MOST: {line[:80]}")
        value, least, most = (int(match.group(i)) for i in (2, 3, 4))
        tunables[match.group(1)] = {"default": value, "least": least, "most": most}
    return tunables


def Round(value):
    return math.floor(value + 0.5)


def Clamp(value, param):
    return min(max(value, param["least"]), param["most"])


def Rounded(state):
    return {name: Clamp(Round(param["value"]), param) for name, param in state["params"].items()}


def NewState(tunables, names, iterations, pairs):
    # A, a tenth of the iterations, keeps the first steps from being by far the largest.
    bigA = 0.1 * iterations
    params = {}
    for name in names:
        if name not in tunables:
            Fail(f"unknown tunable {name} (see --tunables)")
        param = dict(tunables[name])
        # c: a tenth of the default value, at least 1 (for a default of 0, a twentieth of the range):
        # enough for the two sides to play differently, near enough to stay a sound setting.
        default, span = param["default"], param["most"] - param["least"]
        param["c"] = max(1.0, 0.1 * abs(default) if default else span / 20)
        # a: the first iteration's result at its noise level, one standard deviation of the score
        # difference of 2 * pairs games (about 1 / sqrt(games)), moves the value by c / 2.
        param["a"] = param["c"] ** 2 * math.sqrt(2 * pairs) * (1 + bigA) ** ALPHA
        param["value"] = float(default)
        params[name] = param
    return {"seed": random.randrange(1 << 30), "A": bigA, "iteration": 0, "params": params, "log": []}


def LoadState(path):
    try:
        with open(path) as file:
            return json.load(file)
    except (OSError, ValueError) as error:
        Fail(f"cannot read the state file {path}: {error}")


def SaveState(path, state):
    # Written beside and renamed, so that a run stopped while writing keeps the last whole state.
    temporary = path + ".new"
    try:
        with open(temporary, "w") as file:
            json.dump(state, file, indent=1)
        os.replace(temporary, path)
    except OSError as error:
        Fail(f"cannot write the state file {path}: {error}")


def TuneString(values):
    return ",".join(f"{name}={value}" for name, value in values.items())


def PlayMatch(args, first, second, pairs, seed):
    """Plays `pairs` game pairs between two engines given as (name, values); returns the games as
    (white, black, result, termination) and fastchess's last lines."""
    with tempfile.TemporaryDirectory(prefix="qel-spsa-") as folder:
        pgn = os.path.join(folder, "games.pgn")
        command = [args.fastchess]
        for name, values in (first, second):
            command.append("-engine")
            if values:
                command += ["cmd=/usr/bin/env", f'args=QEL_TUNE={TuneString(values)} {args.engine}']
            else:
                command.append(f"cmd={args.engine}")
            command.append(f"name={name}")
        command += ["-each", f"tc={args.tc}", f"option.Hash={args.hash}", "option.Search=Modern",
                    "option.OwnBook=false", "-rounds", str(pairs), "-repeat",
                    "-concurrency", str(args.concurrency), "-srand", str(seed),
                    "-openings", f"file={args.openings}", "format=pgn", "order=random",
                    "-pgnout", f"file={pgn}"]
        tail = collections.deque(maxlen=40)
        try:
            # fastchess writes its config.json into the working folder: the temporary one.
            process = subprocess.Popen(command, cwd=folder, env=CleanEnvironment(), stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, errors="replace")
        except OSError as error:
            Fail(f"cannot run fastchess {args.fastchess}: {error}")
        for line in process.stdout:
            if line.strip() and not line.startswith(NOISE):
                tail.append(line.rstrip()[:200])
        process.wait()
        shown = "\n  ".join(tail)
        if process.returncode != 0:
            Fail(f"fastchess failed (exit code {process.returncode}; the state file holds every iteration"
                 f" before this one); its last lines:\n  {shown}")
        games = ReadGames(pgn) if os.path.exists(pgn) else []
    if len(games) != 2 * pairs:
        Fail(f"fastchess played {len(games)} games instead of {2 * pairs}; its last lines:\n  {shown}")
    for game in games:
        if game[2] not in ("1-0", "0-1", "1/2-1/2") or game[3] in ("abandoned", "unterminated"):
            Fail(f"a game ended without a result ({game[2]}, {game[3]}): the engine crashed or hung;"
                 f" fastchess's last lines:\n  {shown}")
    return games, list(tail)


def ReadGames(pgn):
    games = []
    with open(pgn, errors="replace") as file:
        for line in file:
            match = re.match(r'\[(\w+) "(.*)"\]', line)
            if match and match.group(1) == "Event":
                games.append({})
            if match and games:
                games[-1][match.group(1)] = match.group(2)
    keys = ("White", "Black", "Result", "Termination")
    return [tuple(tags.get(key) for key in keys) for tags in games]


def Count(games, name):
    """Wins, draws and losses of the engine `name`, and the games lost on time or by an illegal move,
    by (termination, loser)."""
    score, forfeits = collections.Counter(), collections.Counter()
    for white, black, result, termination in games:
        points = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[result]
        points = points if white == name else 1.0 - points
        score["wins" if points == 1.0 else "draws" if points == 0.5 else "losses"] += 1
        if termination in FORFEITS and result != "1/2-1/2":
            forfeits[termination, black if result == "1-0" else white] += 1
    return score, forfeits


def ForfeitText(forfeits, first, second):
    return "".join(f", {FORFEITS[kind]} {first} {forfeits[kind, first]} {second} {forfeits[kind, second]}"
                   for kind in FORFEITS if forfeits[kind, first] or forfeits[kind, second])


def Iterate(args, state):
    k = state["iteration"]
    rng = random.Random(f"{state['seed']}-{k}")
    ck = 1 / (k + 1) ** GAMMA
    ak = 1 / (k + 1 + state["A"]) ** ALPHA
    signs = {name: rng.choice((-1, 1)) for name in state["params"]}
    plus, minus = {}, {}
    for name, param in state["params"].items():
        plus[name] = Clamp(Round(param["value"] + param["c"] * ck * signs[name]), param)
        minus[name] = Clamp(Round(param["value"] - param["c"] * ck * signs[name]), param)
    games, _ = PlayMatch(args, ("plus", plus), ("minus", minus), args.pairs, rng.randrange(1 << 30))
    score, forfeits = Count(games, "plus")
    result = (score["wins"] - score["losses"]) / len(games)
    for name, param in state["params"].items():
        step = param["a"] * ak * result / (2 * param["c"] * ck) * signs[name]
        param["value"] = Clamp(param["value"] + step, param)
    state["iteration"] = k + 1
    state["log"].append({
        "iteration": k + 1, "plus": plus, "minus": minus, "wins": score["wins"], "draws": score["draws"],
        "losses": score["losses"], "result": result,
        "forfeits": {kind: {side: forfeits[kind, side] for side in ("plus", "minus")} for kind in FORFEITS},
        "values": {name: param["value"] for name, param in state["params"].items()},
    })
    values = " ".join(f"{name} {value}" for name, value in Rounded(state).items())
    print(f"iteration {k + 1}: +{score['wins']} ={score['draws']} -{score['losses']} r {result:+.3f}"
          f"{ForfeitText(forfeits, 'plus', 'minus')}  {values}", flush=True)


def Verify(args, state, gameCount):
    pairs = (gameCount + 1) // 2
    print(f"verifying: {2 * pairs} games of the tuned values against the defaults at {args.tc}", flush=True)
    seed = random.randrange(1 << 30)
    games, tail = PlayMatch(args, ("tuned", Rounded(state)), ("default", {}), pairs, seed)
    start = max((i for i, line in enumerate(tail) if line.startswith("Results of")), default=None)
    if start is None:
        Fail("fastchess printed no result")
    for line in tail[start:]:
        if line.startswith("-----"):
            break
        print(line)
    forfeits = ForfeitText(Count(games, "tuned")[1], "tuned", "default")
    if forfeits:
        print(forfeits[2:])


def Main():
    parser = argparse.ArgumentParser(description="SPSA tuning of Modern's named numbers by fastchess games.")
    parser.add_argument("--engine", required=True, help="the qel binary")
    parser.add_argument("--params", help=f"tunables to tune, comma-separated (default {DEFAULT_PARAMS})")
    parser.add_argument("--iterations", type=int, default=100, help="iterations in all, over resumed runs")
    parser.add_argument("--pairs", type=int, default=8, help="game pairs per iteration")
    parser.add_argument("--concurrency", type=int, default=1)
    parser.add_argument("--tc", default="5+0.05")
    parser.add_argument("--hash", type=int, default=16)
    parser.add_argument("--openings", default=OPENINGS)
    parser.add_argument("--state", required=True, help="JSON state file, created or resumed")
    parser.add_argument("--fastchess", default=FASTCHESS)
    parser.add_argument("--verify", type=int, metavar="GAMES", default=0,
                        help="afterwards, play the tuned values against the defaults")
    args = parser.parse_args()
    if args.iterations < 1 or args.pairs < 1 or args.concurrency < 1 or args.verify < 0:
        Fail("--iterations, --pairs and --concurrency must be positive, --verify not negative")
    args.engine = os.path.abspath(args.engine)
    args.openings = os.path.abspath(args.openings)
    if " " in args.engine:
        Fail("fastchess splits an engine's arguments at blanks: give an engine path without any")
    if not os.path.isfile(args.openings):
        Fail(f"no openings file {args.openings}")
    tunables = ReadTunables(args.engine)
    if os.path.exists(args.state):
        state = LoadState(args.state)
        missing = [name for name in state["params"] if name not in tunables]
        if missing:
            Fail(f"the engine has no tunable {','.join(missing)} of the state file")
        if args.params and args.params.split(",") != list(state["params"]):
            Fail(f"the state file tunes {','.join(state['params'])}, not {args.params}")
        print(f"resuming {args.state} after iteration {state['iteration']}")
    else:
        state = NewState(tunables, (args.params or DEFAULT_PARAMS).split(","), args.iterations, args.pairs)
        SaveState(args.state, state)
    try:
        while state["iteration"] < args.iterations:
            Iterate(args, state)
            SaveState(args.state, state)
    except KeyboardInterrupt:
        Fail(f"stopped; {args.state} holds {state['iteration']} iterations, a run with it goes on")
    print("QEL_TUNE=" + TuneString(Rounded(state)))
    if args.verify:
        Verify(args, state, args.verify)


if __name__ == "__main__":
    Main()
