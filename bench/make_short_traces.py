#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a big-endian SEG-Y line of many short traces, for measuring what
the cleaner holds per trace.

usage: make_short_traces.py PATH TRACES [SAMPLES] [FORMAT]

FORMAT 5 (IEEE float, the default; every peak fits a float), 3 (16-bit
integers) or 2 (32-bit integers of up to 2^31 - 1: most peaks need a double).
One trace in 997 holds a spike a thousand times the usual peak.
"""
import sys

import numpy as np


def main():
    path, traces = sys.argv[1], int(sys.argv[2])
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    fmt = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    dtype = {5: ">f4", 3: ">i2", 2: ">i4"}[fmt]
    size = np.dtype(dtype).itemsize
    trace_bytes = 240 + size * samples
    rng = np.random.default_rng(11)

    text = b"C 1 SONDREL SHORT TRACES".ljust(3200, b" ")
    binary = bytearray(400)
    binary[16:18] = (250).to_bytes(2, "big")  # sample interval, microseconds (bytes 3217-3218)
    binary[20:22] = samples.to_bytes(2, "big")  # samples per trace (bytes 3221-3222)
    binary[24:26] = fmt.to_bytes(2, "big")  # sample format (bytes 3225-3226)
    with open(path, "wb") as out:
        out.write(text)
        out.write(bytes(binary))
        block = 65536
        for start in range(0, traces, block):
            n = min(block, traces - start)
            rec = np.zeros((n, trace_bytes), dtype=np.uint8)
            seq = np.arange(start + 1, start + n + 1, dtype=">i4")
            rec[:, 0:4] = seq.view(np.uint8).reshape(n, 4)  # bytes 1-4: sequence in line
            rec[:, 114:116] = np.frombuffer(samples.to_bytes(2, "big"), np.uint8)  # bytes 115-116
            rec[:, 116:118] = np.frombuffer((250).to_bytes(2, "big"), np.uint8)  # bytes 117-118
            if fmt == 5:
                v = rng.normal(0.0, 1.0, (n, samples)).astype(np.float64)
                v[(seq % 997) == 500, 0] = 1000.0 * 4.0
            elif fmt == 3:
                v = rng.integers(-30, 31, (n, samples))
                v[(seq % 997) == 500, 0] = 30000
            else:
                v = rng.integers(-1_000_000, 1_000_001, (n, samples)) * 17 + 1
                v[(seq % 997) == 500, 0] = 2**31 - 1
            rec[:, 240:] = v.astype(dtype).view(np.uint8).reshape(n, size * samples)
            out.write(rec.tobytes())


if __name__ == "__main__":
    main()
