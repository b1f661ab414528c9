#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a sub-bottom profiler line for looking at its section: a seabed
that rises and falls along the line with layers under it, a recording delay
(trace header bytes 109-110) that steps with the seabed as a profiler's
does, weak noise, and bursts of interference a thousand times the signal on
a few traces. docs/section.png is its --plot section.

usage: make_profiler_line.py PATH [TRACES]
"""
import sys

import numpy as np


def main():
    path = sys.argv[1]
    traces = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    samples, interval_us = 1200, 100  # 120 ms a trace
    rng = np.random.default_rng(3)
    k = np.arange(traces)
    seabed = 90.0 + 40.0 * np.sin(k / traces * 5.0) + 8.0 * np.sin(k / 37.0)  # ms
    delay = (np.floor((seabed - 40.0) / 20.0) * 20.0).astype(np.int16)  # steps of 20 ms
    wavelet_t = np.arange(-20, 21) * interval_us / 1000.0
    wavelet = (1 - 2 * (np.pi * 3.5 * wavelet_t) ** 2) * np.exp(-((np.pi * 3.5 * wavelet_t) ** 2))
    bursts = set(rng.choice(traces, size=max(3, traces // 250), replace=False).tolist())

    text = b"C 1 SONDREL PROFILER LINE".ljust(3200, b" ")
    binary = bytearray(400)
    binary[16:18] = interval_us.to_bytes(2, "big")
    binary[20:22] = samples.to_bytes(2, "big")
    binary[24:26] = (5).to_bytes(2, "big")
    with open(path, "wb") as f:
        f.write(text + bytes(binary))
        for i in range(traces):
            t = delay[i] + np.arange(samples) * interval_us / 1000.0
            refl = np.zeros(samples)
            for depth, amp in ((0.0, 1.0), (6.0, -0.35), (14.0, 0.25), (23.0, -0.2), (35.0, 0.15)):
                j = int(round((seabed[i] + depth * (1 + 0.3 * np.sin(i / 400.0)) - delay[i]) * 1000 / interval_us))
                if 0 <= j < samples:
                    refl[j] += amp * np.exp(-depth / 60.0)
            trace = np.convolve(refl, wavelet, mode="same") * 1000.0
            trace += rng.normal(0.0, 3.0, samples) * np.exp(-np.maximum(t - seabed[i], 0) / 200.0)
            if i in bursts:
                trace += rng.normal(0.0, 1e6, samples)
            header = bytearray(240)
            header[0:4] = int(i + 1).to_bytes(4, "big")
            header[108:110] = int(delay[i]).to_bytes(2, "big", signed=True)
            header[114:116] = samples.to_bytes(2, "big")
            header[116:118] = interval_us.to_bytes(2, "big")
            f.write(bytes(header) + trace.astype(">f4").tobytes())


if __name__ == "__main__":
    main()
