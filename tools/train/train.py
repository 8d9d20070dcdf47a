#!/usr/bin/python3
"""Trains Modern's network on qel-datagen's records and writes the quantised network file.

    /usr/bin/python3 tools/train/train.py DATA... --out NET.nnue [--epochs 15] [--batch 16384]
        [--lr 0.004] [--lambda 1.0] [--sigmoid-scale 400] [--hidden 256] [--threads 4]
        [--validation 0.02] [--max-positions N] [--mirror] [--init NET.pt] [--seed 1]

DATA are record files or folders (every *.bin in them). The last --validation part of every file
(whole games, as the generator appends them) is held out. The target of a position is
lambda * sigmoid(score / sigmoid-scale) + (1 - lambda) * result, with the result 1, 1/2 or 0 for the
side to move; the loss is the mean squared error between that and the sigmoid of the network's
score, in the same scale. Every epoch prints the training and validation loss and writes NET.nnue
and the float weights NET.pt (which --init reads to go on from them); at the end the quantised file
is checked against the float network on held-out positions. Needs Debian's python3-torch.
"""
import argparse
import glob
import math
import os
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nnue_file  # noqa: E402

DECODE_CHUNK = 1 << 20
CHECK_POSITIONS = 50000
# Keeps the quantised values in range: an output weight times 64 within 127 (so that a product
# with an activation fits 16 bits), a first-layer sum of 32 features and the bias within 16 bits.
OUT_WEIGHT_LIMIT = 127 / nnue_file.QB
FT_WEIGHT_LIMIT = 3.8


def data_files(arguments):
    files = []
    for argument in arguments:
        if os.path.isdir(argument):
            files += sorted(glob.glob(os.path.join(argument, "*.bin")))
        else:
            files.append(argument)
    return files


def decode(records):
    parts = [nnue_file.decode_records(records[at:at + DECODE_CHUNK]) for at in range(0, len(records), DECODE_CHUNK)]
    return tuple(np.concatenate([part[k] for part in parts]) for k in range(5))


def load(files, validation, max_positions):
    """Training and validation sets: (stm, other, score, result) each."""
    train_parts, validation_parts = [], []
    for path in files:
        records = nnue_file.read_records(path)
        held = int(len(records) * validation)
        train_parts.append(records[:len(records) - held])
        validation_parts.append(records[len(records) - held:])
    train = np.concatenate(train_parts) if train_parts else np.zeros((0, 32), np.uint8)
    held_out = np.concatenate(validation_parts) if validation_parts else np.zeros((0, 32), np.uint8)
    if max_positions and len(train) > max_positions:
        train = train[np.random.default_rng(0).choice(len(train), max_positions, replace=False)]
    return decode(train)[:4], decode(held_out)[:4]


def new_parameters(hidden, generator):
    ft_weights = torch.randn(nnue_file.INPUTS + 1, hidden, generator=generator) * 0.05
    ft_weights[nnue_file.PADDING_FEATURE] = 0
    bound = 1 / math.sqrt(2 * hidden)
    return {
        "ft_weights": ft_weights.requires_grad_(),
        "ft_bias": torch.zeros(hidden).requires_grad_(),
        "out_weights": ((torch.rand(2 * hidden, generator=generator) * 2 - 1) * bound).requires_grad_(),
        "out_bias": torch.zeros(1).requires_grad_(),
    }


def on_grid(tensor, factor):
    """The tensor rounded to the file's steps of 1 / factor, with the gradient passing through as if
    it were not rounded: the network learns with the values the file will hold."""
    return tensor + (torch.round(tensor * factor) / factor - tensor).detach()


def forward(parameters, stm, other):
    """The network's score in units of SCALE centipawns, for the side to move, with every weight on
    the grid of the quantised file."""
    ft_weights = on_grid(parameters["ft_weights"], nnue_file.QA)
    ft_bias = on_grid(parameters["ft_bias"], nnue_file.QA)
    halves = []
    for indices in (stm, other):
        sums = torch.nn.functional.embedding_bag(indices, ft_weights, mode="sum",
                                                 padding_idx=nnue_file.PADDING_FEATURE)
        halves.append(torch.clamp(sums + ft_bias, 0, 1)**2)
    out_weights = on_grid(parameters["out_weights"], nnue_file.QB)
    out_bias = on_grid(parameters["out_bias"], nnue_file.QA * nnue_file.QB)
    return torch.cat(halves, dim=1) @ out_weights + out_bias


def targets(score, result, weight, sigmoid_scale):
    return weight * torch.sigmoid(score / sigmoid_scale) + (1 - weight) * (result + 1) / 2


# An input index with its square's file mirrored (a to h): the blocks of 64 start on multiples of
# 8, so the file is the index's last three bits. The padding index stays.
MIRRORED = np.concatenate([np.arange(nnue_file.INPUTS) ^ 7, [nnue_file.PADDING_FEATURE]]).astype(np.int64)


def batch_tensors(data, indices, mirror=None):
    """The batch's tensors; `mirror` (a random generator) mirrors the files of half the positions,
    which the inputs cannot tell from real ones but for castling, which they do not see."""
    stm, other, score, result = data
    stm_batch, other_batch = stm[indices].astype(np.int64), other[indices].astype(np.int64)
    if mirror is not None:
        flip = mirror.random(len(indices)) < 0.5
        stm_batch[flip] = MIRRORED[stm_batch[flip]]
        other_batch[flip] = MIRRORED[other_batch[flip]]
    return (torch.from_numpy(stm_batch), torch.from_numpy(other_batch), torch.from_numpy(score[indices]),
            torch.from_numpy(result[indices]))


def loss_of(parameters, tensors, weight, sigmoid_scale):
    stm, other, score, result = tensors
    predicted = torch.sigmoid(forward(parameters, stm, other) * nnue_file.SCALE / sigmoid_scale)
    return torch.mean((predicted - targets(score, result, weight, sigmoid_scale))**2)


def validation_loss(parameters, data, weight, sigmoid_scale, batch):
    total, count = 0.0, len(data[0])
    with torch.no_grad():
        for at in range(0, count, batch):
            indices = np.arange(at, min(at + batch, count))
            total += float(loss_of(parameters, batch_tensors(data, indices), weight, sigmoid_scale)) * len(indices)
    return total / max(count, 1)


def quantised(parameters):
    """The integer arrays of the network file, and how many values had to be clipped to 16 bits."""

    def rounded(tensor, factor):
        values = np.round(tensor.detach().numpy().astype(np.float64) * factor)
        clipped = int(np.sum((values < -32768) | (values > 32767)))
        return np.clip(values, -32768, 32767).astype(np.int16), clipped

    ft_weights, a = rounded(parameters["ft_weights"][:nnue_file.INPUTS], nnue_file.QA)
    ft_bias, b = rounded(parameters["ft_bias"], nnue_file.QA)
    out_weights, c = rounded(parameters["out_weights"], nnue_file.QB)
    out_bias, d = rounded(parameters["out_bias"], nnue_file.QA * nnue_file.QB)
    return (ft_weights, ft_bias, out_weights, int(out_bias[0])), a + b + c + d


def save(parameters, out_path, hidden):
    arrays, clipped = quantised(parameters)
    nnue_file.write_network(out_path, *arrays)
    torch.save({"hidden": hidden, "parameters": {k: v.detach() for k, v in parameters.items()}},
               os.path.splitext(out_path)[0] + ".pt")
    return clipped


def check(parameters, out_path, data):
    """The quantised file against the float network, and both against the search's scores."""
    count = min(CHECK_POSITIONS, len(data[0]))
    if count == 0:
        return
    indices = np.random.default_rng(1).choice(len(data[0]), count, replace=False)
    stm, other, score, _ = data
    with torch.no_grad():
        tensors = batch_tensors(data, indices)
        float_cp = forward(parameters, tensors[0], tensors[1]).numpy() * nnue_file.SCALE
    network = nnue_file.read_network(out_path)
    integer_cp = nnue_file.integer_scores(network, stm[indices], other[indices]).astype(np.float64)
    difference = np.abs(integer_cp - float_cp)
    search = score[indices].astype(np.float64)
    moderate = np.abs(search) < 1000
    print("check on %d held-out positions: quantised against float |difference| mean %.2f cp, max %.2f cp" %
          (count, difference.mean(), difference.max()))
    print("correlation with the search's scores: %.3f (all), %.3f (|score| < 1000); mean |net - search| %.0f cp" %
          (np.corrcoef(integer_cp, search)[0, 1], np.corrcoef(integer_cp[moderate], search[moderate])[0, 1],
           np.abs(integer_cp - search)[moderate].mean()))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("data", nargs="+")
    parser.add_argument("--out", required=True)
    parser.add_argument("--epochs", type=int, default=15)
    parser.add_argument("--batch", type=int, default=16384)
    parser.add_argument("--lr", type=float, default=0.004)
    parser.add_argument("--lambda", dest="weight", type=float, default=1.0, help="weight of the search score")
    parser.add_argument("--sigmoid-scale", type=float, default=400)
    parser.add_argument("--hidden", type=int, default=256)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--validation", type=float, default=0.02)
    parser.add_argument("--max-positions", type=int, default=0)
    parser.add_argument("--mirror", action="store_true", help="mirror the files of half of every batch")
    parser.add_argument("--init", help="float weights (NET.pt) to start from")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)

    files = data_files(args.data)
    if not files:
        sys.exit("train.py: no data files")
    started = time.time()
    train, held_out = load(files, args.validation, args.max_positions)
    print("%d files: %d training positions, %d held out (read in %.0f s)" %
          (len(files), len(train[0]), len(held_out[0]), time.time() - started))
    if len(train[0]) == 0:
        sys.exit("train.py: no training positions")
    search_only = float(
        torch.mean((torch.sigmoid(torch.from_numpy(held_out[2]) / args.sigmoid_scale) -
                    targets(torch.from_numpy(held_out[2]), torch.from_numpy(held_out[3]), args.weight,
                            args.sigmoid_scale))**2)) if len(held_out[0]) else float("nan")
    if args.weight < 1:
        print("validation loss of the search's own score: %.5f" % search_only)

    generator = torch.Generator().manual_seed(args.seed)
    if args.init:
        saved = torch.load(args.init)
        if saved["hidden"] != args.hidden:
            sys.exit("train.py: %s has %d hidden neurons" % (args.init, saved["hidden"]))
        parameters = {k: v.clone().requires_grad_() for k, v in saved["parameters"].items()}
    else:
        parameters = new_parameters(args.hidden, generator)
    optimiser = torch.optim.Adam(parameters.values(), lr=args.lr)
    rng = np.random.default_rng(args.seed)
    count = len(train[0])
    best_held, best = float("inf"), parameters
    for epoch in range(1, args.epochs + 1):
        # Cosine decay to a twentieth of the rate over the run.
        rate = args.lr * (0.05 + 0.95 * 0.5 * (1 + math.cos(math.pi * (epoch - 1) / max(args.epochs, 1))))
        for group in optimiser.param_groups:
            group["lr"] = rate
        epoch_start = time.time()
        order = rng.permutation(count)
        total, batches = 0.0, 0
        for at in range(0, count, args.batch):
            tensors = batch_tensors(train, order[at:at + args.batch], rng if args.mirror else None)
            loss = loss_of(parameters, tensors, args.weight, args.sigmoid_scale)
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            with torch.no_grad():
                parameters["ft_weights"].clamp_(-FT_WEIGHT_LIMIT, FT_WEIGHT_LIMIT)
                parameters["ft_weights"][nnue_file.PADDING_FEATURE] = 0
                parameters["ft_bias"].clamp_(-FT_WEIGHT_LIMIT, FT_WEIGHT_LIMIT)
                parameters["out_weights"].clamp_(-OUT_WEIGHT_LIMIT, OUT_WEIGHT_LIMIT)
            total += float(loss)
            batches += 1
        seconds = time.time() - epoch_start
        held = validation_loss(parameters, held_out, args.weight, args.sigmoid_scale, args.batch)
        # The file keeps the epoch with the lowest validation loss: on few games the training loss
        # goes on falling while the network learns the results of the games it has seen.
        kept = held < best_held or len(held_out[0]) == 0
        if kept:
            best_held = held
            best = {k: v.detach().clone() for k, v in parameters.items()}
            clipped = save(parameters, args.out, args.hidden)
        print("epoch %2d/%d  train %.5f  validation %.5f%s  lr %.6f  %.0fk positions/s  %.0f s%s" %
              (epoch, args.epochs, total / max(batches, 1), held, " (kept)" if kept else "", rate,
               count / seconds / 1000, seconds, "  (%d values clipped)" % clipped if kept and clipped else ""))
        sys.stdout.flush()
    print("trained in %.0f s on %d threads; wrote %s (%d bytes)" %
          (time.time() - started, args.threads, args.out, os.path.getsize(args.out)))
    check(best, args.out, held_out)


if __name__ == "__main__":
    main()
