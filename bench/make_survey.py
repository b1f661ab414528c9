#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a format-1 (IBM float) or format-5 (IEEE float) SEG-Y survey for
benchmarks, big-endian as SEG-Y stores it or, with --little-endian, every
header field and sample word reversed (as some acquisition systems write).

usage: make_survey.py PATH MIB [SAMPLES] [--format 1|5] [--little-endian]

Traces of band-limited noise with a decaying envelope; one trace in 997 holds
a spike a thousand times the usual peak.
"""
import sys

import numpy as np


def ibm_words(x):
    """IEEE doubles -> big-endian IBM single words (truncating), vectorised."""
    x = np.asarray(x, dtype=np.float64)
    sign = (x < 0).astype(np.uint32) << 31
    a = np.abs(x)
    nz = a > 0
    e = np.zeros(a.shape, dtype=np.int64)
    e[nz] = np.floor(np.log2(a[nz]) / 4).astype(np.int64) + 1
    frac = np.zeros(a.shape, dtype=np.float64)
    frac[nz] = a[nz] / np.power(16.0, e[nz].astype(np.float64))
    # keep the fraction in [1/16, 1) against rounding at the edges
    hi = frac >= 1.0
    frac[hi] /= 16.0
    e[hi] += 1
    words = sign | (((e + 64) & 0x7F).astype(np.uint32) << 24) | (frac * 16777216.0).astype(np.uint32)
    words[~nz] = 0
    return words.astype(">u4")


def main():
    args = sys.argv[1:]
    little = "--little-endian" in args
    if little:
        args.remove("--little-endian")
    fmt = 1
    if "--format" in args:
        i = args.index("--format")
        fmt = int(args[i + 1])
        del args[i : i + 2]
    if fmt not in (1, 5):
        sys.exit("make_survey.py: --format is 1 or 5")
    path, mib = args[0], int(args[1])
    samples = int(args[2]) if len(args) > 2 else 2000
    order = "little" if little else "big"
    trace_bytes = 240 + 4 * samples
    traces = (mib << 20) // trace_bytes + 1
    rng = np.random.default_rng(5)
    block_traces = 997
    t = np.arange(samples)
    block = np.empty((block_traces, trace_bytes), dtype=np.uint8)
    env = 100.0 * np.exp(-t / 800.0)
    for k in range(block_traces):
        v = rng.normal(0.0, 1.0, samples) * env
        if k == 500:
            v[300] = 1e5 * 1000
        header = bytearray(240)
        header[4:8] = (k + 1).to_bytes(4, order)  # sequence number within the block
        header[70:72] = (-10).to_bytes(2, order, signed=True)  # coordinate scalar
        header[72:76] = (12345670 + 10 * k).to_bytes(4, order, signed=True)  # source X
        header[114:116] = samples.to_bytes(2, order)
        header[116:118] = (250).to_bytes(2, order)
        block[k, :240] = np.frombuffer(bytes(header), np.uint8)
        words = ibm_words(v) if fmt == 1 else v.astype(">f4")
        block[k, 240:] = np.frombuffer(words.astype(words.dtype.newbyteorder("<" if little else ">")).tobytes(), np.uint8)
    text = b"C 1 SONDREL BENCHMARK SURVEY".ljust(3200, b" ")
    binary = bytearray(400)
    binary[16:18] = (250).to_bytes(2, order)
    binary[20:22] = samples.to_bytes(2, order)
    binary[24:26] = fmt.to_bytes(2, order)
    with open(path, "wb") as f:
        f.write(text)
        f.write(bytes(binary))
        written = 0
        raw = block.tobytes()
        while written < traces:
            n = min(block_traces, traces - written)
            f.write(raw[: n * trace_bytes])
            written += n


if __name__ == "__main__":
    main()
