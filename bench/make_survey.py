#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a big-endian format-1 (IBM float) SEG-Y survey for benchmarks.

usage: make_survey.py PATH MIB [SAMPLES]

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
    path, mib = sys.argv[1], int(sys.argv[2])
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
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
        header[4:8] = (k + 1).to_bytes(4, "big")  # sequence number within the block
        header[70:72] = (-10).to_bytes(2, "big", signed=True)  # coordinate scalar
        header[72:76] = (12345670 + 10 * k).to_bytes(4, "big", signed=True)  # source X
        header[114:116] = samples.to_bytes(2, "big")
        header[116:118] = (250).to_bytes(2, "big")
        block[k, :240] = np.frombuffer(bytes(header), np.uint8)
        block[k, 240:] = np.frombuffer(ibm_words(v).tobytes(), np.uint8)
    text = b"C 1 SONDREL BENCHMARK SURVEY".ljust(3200, b" ")
    binary = bytearray(400)
    binary[16:18] = (250).to_bytes(2, "big")
    binary[20:22] = samples.to_bytes(2, "big")
    binary[24:26] = (1).to_bytes(2, "big")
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
