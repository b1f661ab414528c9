#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""segyio, an independent SEG-Y reader, agrees with sondrel-clean on files as
they come off ships and out of modern software.

Each case is built here byte by byte: a little-endian file with SEG-Y
revision 1 trace header fields, files with extended text blocks (counted, and
ended by the ((SEG: EndText)) stanza), and a cropped line whose trace headers
all keep the uncropped sample count. sondrel-clean cleans each; segyio reads
input and output: trace count, sample count, every named trace header field
that the cleaner carries, the extended text blocks, and every sample.
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import segyio

CLEANER = os.path.abspath(sys.argv[1])
SPIKE = 3
REV1_FIELDS = [  # (segyio field, value for trace k)
    (segyio.TraceField.CDP_X, lambda k: 201 + k),
    (segyio.TraceField.CDP_Y, lambda k: -6543210 - k),
    (segyio.TraceField.INLINE_3D, lambda k: 1),
    (segyio.TraceField.CROSSLINE_3D, lambda k: 100 + k),
    (segyio.TraceField.ShotPoint, lambda k: 7001 + k),
    (segyio.TraceField.ShotPointScalar, lambda k: -100),
    (segyio.TraceField.TraceValueMeasurementUnit, lambda k: 6),
    (segyio.TraceField.TransductionConstantMantissa, lambda k: -123456),
    (segyio.TraceField.TransductionConstantPower, lambda k: -3),
    (segyio.TraceField.TransductionUnit, lambda k: 9),
    (segyio.TraceField.SourceType, lambda k: 4),
    (segyio.TraceField.SourceEnergyDirectionMantissa, lambda k: 0x01020304 + k),
    (segyio.TraceField.SourceEnergyDirectionExponent, lambda k: 2),
    (segyio.TraceField.SourceMeasurementMantissa, lambda k: -98765),
    (segyio.TraceField.SourceMeasurementExponent, lambda k: -1),
    (segyio.TraceField.SourceMeasurementUnit, lambda k: 3),
]


def build(path, big, traces, binary_samples, header_samples=None, revision=0, ext_count=0, ext_blocks=()):
    """Format 5 (IEEE) file; header_samples(k) is the count in trace k's header."""
    e = ">" if big else "<"
    out = bytearray(b"C 1 SONDREL REAL-WORLD CASE".ljust(3200))
    binary = bytearray(400)
    struct.pack_into(e + "iii", binary, 0, 7, 11, 1)
    struct.pack_into(e + "HHHHh", binary, 16, 1000, 1000, binary_samples, binary_samples, 5)
    struct.pack_into(e + "Hhh", binary, 300, revision, 1, ext_count)
    out += binary
    for block in ext_blocks:
        out += block.ljust(3200)
    for k, samples in enumerate(traces):
        h = bytearray(240)
        struct.pack_into(e + "iii", h, 0, k + 1, k + 1, 1000 + k)
        struct.pack_into(e + "h", h, 70, -10)
        struct.pack_into(e + "ii", h, 72, 1234567 + k, -7654321 - k)
        count = header_samples(k) if header_samples else len(samples)
        struct.pack_into(e + "Hh", h, 114, count, 1000)
        struct.pack_into(e + "iiiiihhihhhhh", h, 180, 201 + k, -6543210 - k, 1, 100 + k, 7001 + k, -100, 6,
                         -123456, -3, 9, 0x1234, -10, 4)
        struct.pack_into(e + "ihihh", h, 218, 0x01020304 + k, 2, -98765, -1, 3)
        out += h
        out += struct.pack(e + "%df" % len(samples), *samples)
    with open(path, "wb") as f:
        f.write(out)


def ramp(n, samples):
    t = [[float((i * 7 + k * 3) % 50 - 25) for i in range(samples)] for k in range(n)]
    t[SPIKE][1] = 1e6
    return t


CASES = {
    "little-endian rev 1 fields": dict(big=False, traces=ramp(6, 8), binary_samples=8, revision=0x0100),
    "rev 1, two extended text blocks": dict(big=True, traces=ramp(6, 8), binary_samples=8, revision=0x0100,
                                            ext_count=2, ext_blocks=[b"C41 EXTENDED", b"C81 ((SEG: EndText))"]),
    "rev 0, extended text block read as text": dict(big=True, traces=ramp(6, 8), binary_samples=8, ext_count=1,
                                                    ext_blocks=[b"C41 A TEXT BLOCK"]),
    "cropped line, headers keep the uncropped count": dict(big=True, traces=ramp(9, 8), binary_samples=8,
                                                           header_samples=lambda k: 462),
    "one bad count mid-line, little-endian": dict(big=False, traces=ramp(9, 8), binary_samples=8,
                                                  header_samples=lambda k: 40 if k == 5 else 8),
}


def check(name, case, work):
    src = os.path.join(work, "in.sgy")
    out = os.path.join(work, "in_cln.sgy")
    build(src, **case)
    done = subprocess.run([CLEANER, src], cwd=work, capture_output=True, text=True)
    assert done.returncode == 0, (name, done.stderr)
    endian = "big" if case["big"] else "little"
    with segyio.open(src, ignore_geometry=True, endian=endian) as f, segyio.open(out, ignore_geometry=True) as g:
        n = len(case["traces"])
        assert f.tracecount == n and g.tracecount == n, (name, f.tracecount, g.tracecount)
        assert len(g.samples) == len(f.samples) == 8, (name, len(g.samples))
        assert int(g.ext_headers) == int(f.ext_headers) == case.get("ext_count", 0), name
        for i in range(int(f.ext_headers)):
            assert g.text[i + 1] == f.text[i + 1], (name, i)
        expect = f.trace.raw[:].astype(np.float64)
        expect[SPIKE, :] = 0
        assert np.array_equal(g.trace.raw[:].astype(np.float64), expect), name
        for k in range(n):
            a, b = f.header[k], g.header[k]
            for field, value in REV1_FIELDS:
                assert a[field] == value(k), (name, "input", k, field, a[field])
                assert b[field] == value(k), (name, "output", k, field, b[field])
            for field in (segyio.TraceField.TRACE_SEQUENCE_FILE, segyio.TraceField.FieldRecord,
                          segyio.TraceField.SourceGroupScalar, segyio.TraceField.SourceX, segyio.TraceField.SourceY):
                assert a[field] == b[field], (name, k, field)
            assert b[segyio.TraceField.TRACE_SAMPLE_COUNT] == 8, (name, k)
    os.remove(src)
    os.remove(out)


def main():
    with tempfile.TemporaryDirectory() as work:
        for name, case in CASES.items():
            check(name, case, work)
    print(f"{len(CASES)} passed, 0 failed")


if __name__ == "__main__":
    main()
