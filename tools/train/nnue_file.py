"""The network file of Modern's evaluation and the training records of qel-datagen: reading the
records into feature indices, writing and reading .nnue files, and the engine's integer inference
(to check a quantised file against the float network it came from).

File (little-endian): the word "QELNNUE1"; uint32 inputs (768), hidden, qa (255), qb (64), scale
(400), payload bytes, FNV-1a 32-bit checksum of the payload; then the payload: int16 first-layer
weights [768][hidden] (feature-major), int16 first-layer biases [hidden], int16 output weights
[2 * hidden] (side to move first), int16 output bias.

Inference, in integers: acc = bias + the weight rows of the active features (one sum per
perspective); v = clamp(acc, 0, QA); out = (sum v * v * w) / QA + outBias over both perspectives,
side to move first; centipawns = out * SCALE / (QA * QB); divisions truncate toward zero as C++'s.
"""
import struct

import numpy as np

FORMAT_WORD = b"QELNNUE1"
INPUTS = 768
QA = 255
QB = 64
SCALE = 400
HEADER_BYTES = 8 + 7 * 4
RECORD_BYTES = 32
PADDING_FEATURE = INPUTS  # an index past the inputs that counts for nothing


def fnv1a(data):
    """FNV-1a 32-bit (a chain, byte by byte: under a second for a file of a few hundred KB)."""
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def read_records(path):
    """The whole records of a data file as an (N, 32) uint8 array (a record cut short at the end
    is left out)."""
    raw = np.fromfile(path, dtype=np.uint8)
    whole = len(raw) - len(raw) % RECORD_BYTES
    return raw[:whole].reshape(-1, RECORD_BYTES)


def decode_records(records):
    """Feature indices of both perspectives (side to move, other side) as (N, 32) int16 arrays
    padded with PADDING_FEATURE, and the score (centipawns, side to move), result (-1, 0, 1 for the
    side to move) and game ply of each record."""
    count = len(records)
    occupied = np.unpackbits(records[:, :8], axis=1, bitorder="little").astype(bool)  # (N, 64)
    low = records[:, 8:24] & 15
    high = records[:, 8:24] >> 4
    nibbles = np.empty((count, 32), dtype=np.uint8)
    nibbles[:, 0::2] = low
    nibbles[:, 1::2] = high
    rows, squares = np.nonzero(occupied)  # row-major: each row's squares rising
    men = occupied.sum(axis=1)
    starts = np.concatenate(([0], np.cumsum(men)[:-1]))
    slot = np.arange(len(rows)) - starts[rows]
    codes = nibbles[rows, slot].astype(np.int32)
    colour = codes // 6
    kind = codes % 6
    white_index = np.where(colour == 0, 0, 384) + 64 * kind + squares
    black_index = np.where(colour == 1, 0, 384) + 64 * kind + (squares ^ 56)
    side = records[:, 27].astype(np.int32)
    stm_of_row = side[rows]
    stm_index = np.where(stm_of_row == 0, white_index, black_index)
    other_index = np.where(stm_of_row == 0, black_index, white_index)
    stm = np.full((count, 32), PADDING_FEATURE, dtype=np.int16)
    other = np.full((count, 32), PADDING_FEATURE, dtype=np.int16)
    stm[rows, slot] = stm_index
    other[rows, slot] = other_index
    score = records[:, 24:26].copy().view(np.int16).reshape(-1).astype(np.float32)
    result = records[:, 26].view(np.int8).astype(np.float32)
    ply = records[:, 28].astype(np.int32) | (records[:, 29].astype(np.int32) << 8)
    return stm, other, score, result, ply


def write_network(path, ft_weights, ft_bias, out_weights, out_bias):
    """Writes the quantised arrays: ft_weights (768, hidden), ft_bias (hidden), out_weights
    (2 * hidden) and out_bias (a number), all int16."""
    hidden = ft_weights.shape[1]
    assert ft_weights.shape == (INPUTS, hidden) and ft_bias.shape == (hidden,) and out_weights.shape == (2 * hidden,)
    payload = (np.ascontiguousarray(ft_weights, dtype="<i2").tobytes() + np.asarray(ft_bias, dtype="<i2").tobytes() +
               np.asarray(out_weights, dtype="<i2").tobytes() + np.asarray([out_bias], dtype="<i2").tobytes())
    header = FORMAT_WORD + struct.pack("<7I", INPUTS, hidden, QA, QB, SCALE, len(payload), fnv1a(payload))
    with open(path, "wb") as file:
        file.write(header + payload)


def read_network(path):
    """The arrays of a network file as a dict; raises ValueError on a file the engine refuses."""
    with open(path, "rb") as file:
        data = file.read()
    if len(data) < HEADER_BYTES or data[:8] != FORMAT_WORD:
        raise ValueError("not a QEL network file")
    inputs, hidden, qa, qb, scale, payload_bytes, checksum = struct.unpack("<7I", data[8:HEADER_BYTES])
    if (inputs, qa, qb, scale) != (INPUTS, QA, QB, SCALE):
        raise ValueError("other sizes or constants")
    expected = 2 * (INPUTS * hidden + hidden + 2 * hidden + 1)
    payload = data[HEADER_BYTES:]
    if payload_bytes != expected or len(payload) != payload_bytes:
        raise ValueError("payload of %d bytes, %d expected" % (len(payload), expected))
    if fnv1a(payload) != checksum:
        raise ValueError("wrong checksum")
    values = np.frombuffer(payload, dtype="<i2").astype(np.int64)
    at = 0
    ft_weights = values[at:at + INPUTS * hidden].reshape(INPUTS, hidden)
    at += INPUTS * hidden
    ft_bias = values[at:at + hidden]
    at += hidden
    out_weights = values[at:at + 2 * hidden]
    at += 2 * hidden
    return {"hidden": hidden, "ft_weights": ft_weights, "ft_bias": ft_bias, "out_weights": out_weights,
            "out_bias": int(values[at])}


def truncating_divide(numerator, denominator):
    """Integer division toward zero, as C++ divides."""
    quotient = np.abs(numerator) // denominator
    return np.where(numerator < 0, -quotient, quotient)


def integer_scores(network, stm, other):
    """Centipawns for the side to move, by the engine's integer arithmetic, of positions given
    by their feature indices (as decode_records gives them)."""
    hidden = network["hidden"]
    table = np.vstack([network["ft_weights"], np.zeros((1, hidden), dtype=np.int64)])  # the padding row
    accumulators = [network["ft_bias"] + table[indices.astype(np.int64)].sum(axis=1) for indices in (stm, other)]
    for accumulator in accumulators:
        if accumulator.min() < -32768 or accumulator.max() > 32767:
            raise ValueError("a first-layer sum leaves 16 bits")
    weights = network["out_weights"]
    total = np.zeros(len(stm), dtype=np.int64)
    for half, accumulator in enumerate(accumulators):
        v = np.clip(accumulator, 0, QA)
        total += (v * v) @ weights[half * hidden:(half + 1) * hidden]
    out = truncating_divide(total, QA) + network["out_bias"]
    return truncating_divide(out * SCALE, QA * QB)
