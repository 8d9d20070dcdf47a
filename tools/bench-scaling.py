#!/usr/bin/env python3
"""Time to depth on the bench positions with 1, 2, 3, 4 and 8 engine processes (set through the
Threads option of one qel), and the speed-up of each against one process.

    tools/bench-scaling.py [--modern] [DEPTH] [BUILD_DIR]

Builds qel and qel-bench in BUILD_DIR (default build) first. --modern times the Modern search.
"""
import os
import select
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROCESS_COUNTS = (1, 2, 3, 4, 8)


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


def time_to_depth(binary, search, processes, positions, depth):
    engine = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    engine.pending = b""
    send = lambda line: engine.stdin.write((line + "\n").encode())
    send("uci")
    read_until(engine, "uciok", 10)
    send("setoption name OwnBook value false")
    send("setoption name Search value " + search)
    send("setoption name Threads value %d" % processes)
    total = 0.0
    for fen in positions:
        # A fresh chain and fresh tables for every position, as qel-bench does.
        send("setoption name Hash value 16")
        send("isready")
        read_until(engine, "readyok", 30)
        send("position fen " + fen)
        start = time.monotonic()
        send("go depth %d" % depth)
        read_until(engine, "bestmove", 600)
        total += time.monotonic() - start
    send("quit")
    engine.wait(10)
    return total


def main():
    arguments = sys.argv[1:]
    search = "Modern" if "--modern" in arguments else "Classic"
    arguments = [argument for argument in arguments if argument != "--modern"]
    depth = int(arguments[0]) if arguments else 9
    build_dir = arguments[1] if len(arguments) > 1 else os.path.join(ROOT, "build")
    build(build_dir)
    positions = subprocess.run([os.path.join(build_dir, "qel-bench"), "--positions"], check=True,
                               capture_output=True, text=True).stdout.split("\n")
    positions = [fen for fen in positions if fen]
    print("%s search, depth %d, %d positions, %d processors on this machine" %
          (search, depth, len(positions), os.cpu_count()))
    print("%-10s %10s %9s" % ("processes", "seconds", "speed-up"))
    base = None
    for count in PROCESS_COUNTS:
        seconds = time_to_depth(os.path.join(build_dir, "qel"), search, count, positions, depth)
        base = base or seconds
        print("%-10d %10.2f %8.2fx" % (count, seconds, base / seconds))


if __name__ == "__main__":
    main()
