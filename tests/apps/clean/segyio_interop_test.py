#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""segyio, an independent SEG-Y reader and writer, agrees with sondrel-clean.

For every sample format: segyio writes a small survey with one spike trace,
sondrel-clean cleans it, and segyio reads the cleaned file back: trace count,
format, binary and trace headers (with the Parasound navigation repair) and
every sample value.
"""
import os
import subprocess
import sys
import tempfile
import types

import warnings

import numpy as np
import segyio

# Integer formats are written from whole-number floats on purpose.
warnings.filterwarnings("ignore", message="Implicit conversion")

CLEANER = os.path.abspath(sys.argv[1])
TRACES, SAMPLES, SPIKE = 20, 50, 7
FORMATS = {1: np.float32, 2: np.int32, 3: np.int16, 5: np.float32, 8: np.int8}


def make_input(path, fmt):
    # What segyio needs to lay out an unstructured file: format, samples and
    # traces, and where inline and crossline stand (bytes 189 and 193).
    layout = types.SimpleNamespace(format=fmt, samples=list(range(SAMPLES)), tracecount=TRACES, iline=189, xline=193)
    rng = np.random.default_rng(fmt)
    data = rng.integers(-1, 2, size=(TRACES, SAMPLES)).astype(np.float32)
    data[:, 0] = 1  # every peak is 1, so the median peak is 1
    data[SPIKE, 10] = 120  # > 100 x the median, and fits in 8 bits
    with segyio.create(path, layout) as f:
        f.bin.update({segyio.BinField.Interval: 1000, segyio.BinField.Samples: SAMPLES})
        for k in range(TRACES):
            f.header[k] = {
                segyio.TraceField.TRACE_SEQUENCE_FILE: k + 1,
                segyio.TraceField.TRACE_SAMPLE_COUNT: SAMPLES,
                segyio.TraceField.TRACE_SAMPLE_INTERVAL: 1000,
                segyio.TraceField.SourceGroupScalar: -10,
                segyio.TraceField.SourceX: 1234567 + k,
                segyio.TraceField.SourceY: -7654321 - k,
                segyio.TraceField.GroupX: 42,
                segyio.TraceField.DelayRecordingTime: 250,
            }
            f.trace[k] = data[k]
    whole = 3600 + TRACES * (240 + SAMPLES * np.dtype(FORMATS[fmt]).itemsize)
    if os.path.getsize(path) < whole:
        # segyio 1.8.3 leaves 8-bit files short by a few bytes at the end;
        # complete the last trace with zero samples.
        missing = whole - os.path.getsize(path)
        with open(path, "ab") as f:
            f.write(bytes(missing))
        data[-1, SAMPLES - missing:] = 0
    return data


def check(fmt, work):
    src = os.path.join(work, f"fmt{fmt}.sgy")
    data = make_input(src, fmt)
    done = subprocess.run([CLEANER, "--nav-fix", src], cwd=work, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert f"{TRACES} traces read, median peak 1, 1 zeroed" in done.stdout, done.stdout
    out = os.path.join(work, f"fmt{fmt}_cln.sgy")
    with segyio.open(out, ignore_geometry=True) as f:
        assert f.tracecount == TRACES, f.tracecount
        assert int(f.format) == fmt, f.format
        assert f.bin[segyio.BinField.Samples] == SAMPLES
        assert f.bin[segyio.BinField.Interval] == 1000
        with segyio.open(src, ignore_geometry=True) as g:
            expect = g.trace.raw[:].astype(np.float64)
        if fmt != 8:
            # segyio 1.8.3 misreads the last bytes of each 8-bit trace; for the
            # other formats its reading of the input must be what was written.
            assert np.array_equal(expect, data.astype(np.float64))
        expect[SPIKE, :] = 0
        got = f.trace.raw[:]
        assert got.shape == (TRACES, SAMPLES)
        assert np.array_equal(got.astype(np.float64), expect), (fmt, got[SPIKE])
        for k in range(TRACES):
            h = f.header[k]
            assert h[segyio.TraceField.TRACE_SEQUENCE_FILE] == k + 1
            assert h[segyio.TraceField.TRACE_SAMPLE_COUNT] == SAMPLES
            assert h[segyio.TraceField.SourceGroupScalar] == 10
            assert h[segyio.TraceField.SourceX] == (1234567 + k) // 10
            assert h[segyio.TraceField.SourceY] == -((7654321 + k) // 10)
            assert h[segyio.TraceField.GroupX] == 42
            assert h[segyio.TraceField.DelayRecordingTime] == 250


def main():
    with tempfile.TemporaryDirectory() as work:
        for fmt in FORMATS:
            check(fmt, work)
    print(f"{len(FORMATS)} passed, 0 failed")


if __name__ == "__main__":
    main()
