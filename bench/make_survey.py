#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a SEG-Y survey for benchmarks: big-endian format 1 (IBM float) by
default, or another sample format and byte order.

usage: make_survey.py PATH MIB [SAMPLES] [--format N] [--little-endian] [--traces N]
                      [--spike-every N]

Traces of band-limited noise with a decaying envelope; one trace in 997 holds
a spike a thousand times the usual peak (at the top of an integer format's
range), or one in N with --spike-every N (100: 1 % of the traces). MIB sets the size (traces to exceed MIB MiB), unless --traces gives
the trace count. Formats 6 to 16 are revision 2 codes: the binary header then
says revision 2.0 (bytes 3501-3502) and holds 16909060 at 3297-3300. With the
defaults the output is byte for byte what this script always wrote, so that
clean_bench.sh figures stay comparable across versions.
"""
import argparse

import numpy as np

# Sample format code -> numpy sample type (byte order added), for the formats
# written by a plain cast; format 1 (IBM) is converted by ibm_words.
PLAIN_TYPES = {2: "i4", 3: "i2", 5: "f4", 6: "f8", 8: "i1", 9: "i8", 10: "u4", 11: "u2", 12: "u8", 16: "u1"}
REV1_FORMATS = {1, 2, 3, 5, 8}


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


def sample_bytes(v, fmt, order):
    """A trace's samples (doubles) as stored in format `fmt`, byte order `order` ('>' or '<')."""
    if fmt == 1:
        return ibm_words(v).astype(order + "u4").tobytes()
    kind = np.dtype(PLAIN_TYPES[fmt])
    if kind.kind in "iu":
        info = np.iinfo(kind)
        # Integer samples: the noise a hundredth of the range around its middle
        # (an unsigned format's zero is the bottom of its range), the spike at the top.
        mid = 0.0 if kind.kind == "i" else (float(info.max) + 1.0) / 2.0
        scale = (float(info.max) - mid) / 100.0 / 400.0  # the noise peaks near 400 before scaling
        v = np.clip(np.rint(mid + v * scale), info.min, info.max)
    return v.astype(order + kind.str[1:]).tobytes()


def main():
    parser = argparse.ArgumentParser(description="Writes a SEG-Y survey for benchmarks.")
    parser.add_argument("path")
    parser.add_argument("mib", type=int)
    parser.add_argument("samples", type=int, nargs="?", default=2000)
    parser.add_argument("--format", type=int, default=1, choices=sorted({1} | set(PLAIN_TYPES)))
    parser.add_argument("--little-endian", action="store_true")
    parser.add_argument("--traces", type=int, default=0, help="trace count (instead of the size in MiB)")
    parser.add_argument("--spike-every", type=int, default=0, help="a spike in one trace in N (default 1 in 997)")
    args = parser.parse_args()
    path, mib, samples, fmt = args.path, args.mib, args.samples, args.format
    order, byteorder = ("<", "little") if args.little_endian else (">", "big")
    width = np.dtype(PLAIN_TYPES[fmt]).itemsize if fmt != 1 else 4
    trace_bytes = 240 + width * samples
    traces = args.traces if args.traces > 0 else (mib << 20) // trace_bytes + 1
    rng = np.random.default_rng(5)
    block_traces = 997
    t = np.arange(samples)
    block = np.empty((block_traces, trace_bytes), dtype=np.uint8)
    env = 100.0 * np.exp(-t / 800.0)
    for k in range(block_traces):
        v = rng.normal(0.0, 1.0, samples) * env
        every = args.spike_every
        if (k == 500) if every <= 0 else (k % every == every // 2):
            v[min(300, samples - 1)] = 1e5 * 1000
        header = bytearray(240)
        header[4:8] = (k + 1).to_bytes(4, byteorder)  # sequence number within the block
        header[70:72] = (-10).to_bytes(2, byteorder, signed=True)  # coordinate scalar
        header[72:76] = (12345670 + 10 * k).to_bytes(4, byteorder, signed=True)  # source X
        header[114:116] = samples.to_bytes(2, byteorder)
        header[116:118] = (250).to_bytes(2, byteorder)
        block[k, :240] = np.frombuffer(bytes(header), np.uint8)
        block[k, 240:] = np.frombuffer(sample_bytes(v, fmt, order), np.uint8)
    text = b"C 1 SONDREL BENCHMARK SURVEY".ljust(3200, b" ")
    binary = bytearray(400)
    binary[16:18] = (250).to_bytes(2, byteorder)
    binary[20:22] = samples.to_bytes(2, byteorder)
    binary[24:26] = fmt.to_bytes(2, byteorder)
    if fmt not in REV1_FORMATS:
        binary[96:100] = (16909060).to_bytes(4, byteorder)  # 3297-3300, the byte order constant
        binary[300:302] = (0x0200).to_bytes(2, byteorder)  # 3501-3502: revision 2.0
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
