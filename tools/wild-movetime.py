#!/usr/bin/env python3
"""Worst answer time of "go movetime" over random wild positions (many pawns about to promote, many
queens): a measurement, not a test.

usage: tools/wild-movetime.py ENGINE [POSITIONS [MOVETIME_MS [SEED [PARALLEL]]]]

Prints the slowest answers and the worst time. A position that the engine refuses (the side not to
move in check) is replaced by another one. An engine that has not answered after CAP_MS is killed
and the position counts with the time it waited.
"""
import os
import random
import select
import subprocess
import sys
import threading
import time

CAP_MS = 60000


def WildFen(rng):
    board = [None] * 64

    def Free():
        while True:
            square = rng.randrange(64)
            if board[square] is None:
                return square

    def Place(piece, squares):
        free = [s for s in squares if board[s] is None]
        if free:
            board[rng.choice(free)] = piece

    while True:
        white, black = rng.randrange(64), rng.randrange(64)
        if max(abs(white % 8 - black % 8), abs(white // 8 - black // 8)) > 1:
            break
    board[white], board[black] = "K", "k"
    for pawn, rank in (("P", 6), ("p", 1)):
        for _ in range(rng.randint(3, 8)):
            Place(pawn, range(8 * rank, 8 * rank + 8))
        for _ in range(rng.randint(0, 3)):
            Place(pawn, range(8, 56))
    for queen in ("Q", "q"):
        for _ in range(rng.randint(1, 7)):
            board[Free()] = queen
    for piece in rng.sample("RRNNBBrrnnbb", rng.randint(0, 6)):
        board[Free()] = piece
    rows = []
    for rank in range(7, -1, -1):
        row, empty = "", 0
        for file in range(8):
            piece = board[8 * rank + file]
            if piece is None:
                empty += 1
                continue
            if empty:
                row += str(empty)
            row, empty = row + piece, 0
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows) + " " + rng.choice("wb") + " - - 0 1"


class Engine:
    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.pending = b""
        self.Send("uci")
        self.Send("setoption name OwnBook value false")
        self.ReadUntil("uciok", 10000)

    def Send(self, line):
        self.process.stdin.write((line + "\n").encode())

    def ReadUntil(self, prefix, timeoutMs):
        end = time.monotonic() + timeoutMs / 1000
        lines = []
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                lines.append(line.decode(errors="replace"))
                if lines[-1].startswith(prefix):
                    return lines
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            data = os.read(self.process.stdout.fileno(), 65536)
            if not data:
                return None
            self.pending += data

    def Kill(self):
        self.process.kill()
        self.process.wait()


def Measure(path, fen, movetime, engine):
    """Milliseconds to the answer, None for a refused position; the engine may be replaced."""
    engine[0].Send("position fen " + fen)
    engine[0].Send("isready")
    lines = engine[0].ReadUntil("readyok", 10000)
    if lines is None or any("refused" in line for line in lines):
        return None
    start = time.monotonic()
    engine[0].Send("go movetime %d" % movetime)
    if engine[0].ReadUntil("bestmove", CAP_MS) is None:
        engine[0].Kill()
        engine[0] = Engine(path)
        return CAP_MS
    return (time.monotonic() - start) * 1000


def main():
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    movetime = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    parallel = int(sys.argv[5]) if len(sys.argv) > 5 else 4
    rng = random.Random(seed)
    fens = []
    lock = threading.Lock()
    results = []

    def NextFen():
        with lock:
            if len(results) + len(fens) >= count * 20:
                return None
            fen = WildFen(rng)
            fens.append(fen)
            return fen

    def Work():
        engine = [Engine(path)]
        while True:
            with lock:
                if len(results) >= count:
                    break
            fen = NextFen()
            if fen is None:
                break
            ms = Measure(path, fen, movetime, engine)
            if ms is not None:
                with lock:
                    if len(results) < count:
                        results.append((ms, fen))
        engine[0].Send("quit")

    threads = [threading.Thread(target=Work) for _ in range(parallel)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.sort(reverse=True)
    print("positions %d movetime %d" % (len(results), movetime))
    for ms, fen in results[:5]:
        print("%8.1f ms  %s" % (ms, fen))
    times = sorted(ms for ms, _ in results)
    late = sum(1 for ms in times if ms > movetime + 100)
    print("median %.1f ms, worst %.1f ms, %d answers later than %d ms" % (times[len(times) // 2], times[-1], late,
                                                                           movetime + 100))


if __name__ == "__main__":
    main()
