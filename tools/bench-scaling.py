#!/usr/bin/env python3
"""Time to depth on the bench positions with 1, 2, 3, 4 and 8 engine processes (set through the
Threads option of one qel), and the speed-up of each against one process.

    tools/bench-scaling.py [DEPTH] [BUILD_DIR] [--modern] [--processes 1,3] [--positions 0-7,12]
                           [--rounds N] [--engine NAME=COMMAND]...

Builds qel and qel-bench in BUILD_DIR (default build) first and times its qel. With --engine the
given engines are timed instead (qel builds or any UCI engine with a Threads option), side by side:
each position is searched by each engine in turn, so that a machine shared with other work slows
them alike. --rounds searches every position that many times over (the figures are the sums).
--modern times the Modern search.
"""
import argparse
import os
import select
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROCESS_COUNTS = "1,2,3,4,8"


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j4", "--target", "qel", "qel-bench"], check=True,
                   stdout=subprocess.DEVNULL)


def read_until(engine, prefix, timeout):
    """The first line that starts with prefix. Reads the pipe itself: select cannot see lines that
    a buffered reader already holds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while b"\n" in engine.pending:
            line, engine.pending = engine.pending.split(b"\n", 1)
            if line.startswith(prefix.encode()):
                return line.decode()
        ready, _, _ = select.select([engine.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(engine.stdout.fileno(), 65536)
        if not chunk:
            break
        engine.pending += chunk
    raise RuntimeError("no '%s' from the engine" % prefix)


def send(engine, line):
    engine.stdin.write((line + "\n").encode())


def start_engine(command, processes, modern):
    engine = subprocess.Popen(command.split(), stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    engine.pending = b""
    send(engine, "uci")
    read_until(engine, "uciok", 10)
    send(engine, "setoption name OwnBook value false")
    if modern:
        send(engine, "setoption name Search value Modern")
    send(engine, "setoption name Threads value %d" % processes)
    return engine


def time_position(engine, fen, depth):
    # A fresh chain and fresh tables for every position, as qel-bench does.
    send(engine, "setoption name Hash value 16")
    send(engine, "isready")
    read_until(engine, "readyok", 30)
    send(engine, "position fen " + fen)
    start = time.monotonic()
    send(engine, "go depth %d" % depth)
    read_until(engine, "bestmove", 600)
    return time.monotonic() - start


def stop_engine(engine):
    send(engine, "quit")
    engine.wait(10)


def chosen(ranges, count):
    """The indices of a list like 0-7,12."""
    if ranges is None:
        return list(range(count))
    indices = []
    for part in ranges.split(","):
        first, _, last = part.partition("-")
        indices += range(int(first), int(last or first) + 1)
    return [index for index in indices if index < count]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("depth", nargs="?", type=int, default=9)
    parser.add_argument("build_dir", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--modern", action="store_true", help="time the Modern search")
    parser.add_argument("--processes", default=PROCESS_COUNTS, help="process counts, e.g. 1,3")
    parser.add_argument("--positions", help="bench positions by index, e.g. 0-7,12")
    parser.add_argument("--rounds", type=int, default=1, help="times each position is searched")
    parser.add_argument("--engine", action="append", default=[], metavar="NAME=COMMAND")
    args = parser.parse_args()
    build(args.build_dir)
    positions = subprocess.run([os.path.join(args.build_dir, "qel-bench"), "--positions"], check=True,
                               capture_output=True, text=True).stdout.split("\n")
    positions = [fen for fen in positions if fen]
    positions = [positions[index] for index in chosen(args.positions, len(positions))]
    engines = [named.split("=", 1) for named in args.engine] or [["qel", os.path.join(args.build_dir, "qel")]]
    search = "Modern" if args.modern else "Classic"
    print("%s search, depth %d, %d positions, %d processors on this machine" %
          (search, args.depth, len(positions), os.cpu_count()))
    print("%-10s" % "processes" + "".join("%14s %9s" % (name + " s", "speed-up") for name, _ in engines))
    bases = [None] * len(engines)
    for count in [int(text) for text in args.processes.split(",")]:
        running = [start_engine(command, count, args.modern) for _, command in engines]
        totals = [0.0] * len(engines)
        for fen in positions * args.rounds:
            for index, engine in enumerate(running):
                totals[index] += time_position(engine, fen, args.depth)
        for engine in running:
            stop_engine(engine)
        bases = [base or total for base, total in zip(bases, totals)]
        print("%-10d" % count + "".join("%14.2f %8.2fx" % (total, base / total) for base, total in zip(bases, totals)),
              flush=True)


if __name__ == "__main__":
    main()
