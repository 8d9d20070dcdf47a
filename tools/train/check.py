#!/usr/bin/python3
"""Scores record files with a network file by the engine's integer arithmetic and compares the
scores with the search's: the correlation, the mean difference, and the sigmoid loss against the
training target. Needs NumPy only.

    /usr/bin/python3 tools/train/check.py NET.nnue DATA... [--positions 100000] [--lambda 1.0]
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nnue_file  # noqa: E402


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("network")
    parser.add_argument("data", nargs="+")
    parser.add_argument("--positions", type=int, default=100000)
    parser.add_argument("--lambda", dest="weight", type=float, default=1.0)
    parser.add_argument("--sigmoid-scale", type=float, default=400)
    args = parser.parse_args()
    try:
        network = nnue_file.read_network(args.network)
    except (OSError, ValueError) as error:
        sys.exit("check.py: %s: %s" % (args.network, error))
    files = []
    for argument in args.data:
        files += sorted(os.path.join(argument, name) for name in os.listdir(argument)
                        if name.endswith(".bin")) if os.path.isdir(argument) else [argument]
    records = np.concatenate([nnue_file.read_records(path) for path in files])
    if len(records) > args.positions:
        records = records[np.random.default_rng(1).choice(len(records), args.positions, replace=False)]
    stm, other, score, result, _ = nnue_file.decode_records(records)
    net = nnue_file.integer_scores(network, stm, other).astype(np.float64)
    score = score.astype(np.float64)
    target = args.weight * sigmoid(score / args.sigmoid_scale) + (1 - args.weight) * (result + 1) / 2
    moderate = np.abs(score) < 1000
    print("%s: %d hidden, %d positions" % (args.network, network["hidden"], len(records)))
    print("correlation with the search's scores %.3f (all), %.3f (|score| < 1000)" %
          (np.corrcoef(net, score)[0, 1], np.corrcoef(net[moderate], score[moderate])[0, 1]))
    print("mean |net - search| %.0f cp (|score| < 1000); loss %.5f" %
          (np.abs(net - score)[moderate].mean(), np.mean((sigmoid(net / args.sigmoid_scale) - target)**2)))


if __name__ == "__main__":
    main()
