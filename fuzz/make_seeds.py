#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpora of the fuzz targets.

    make_seeds.py OUTDIR

OUTDIR/segy holds small valid SEG-Y files of every sample format in both byte
orders, with EBCDIC and ASCII text headers, plus a few of the odd but legal
layouts (traces of varying length, zero sample counts, a trailing partial
trace); fuzz_read and fuzz_clean start from it. OUTDIR/encodings holds word
arrays and text for fuzz_encodings. Everything is built here byte by byte,
independently of the library, and is the same on every run.
"""
import os
import struct
import sys

FORMATS = {1: 4, 2: 4, 3: 2, 5: 4, 8: 1}


def ibm_word(v):
    """IBM System/360 single from a float, truncating."""
    if v == 0.0:
        return 0
    sign = 0x80000000 if v < 0 else 0
    a = abs(v)
    e = 64
    while a >= 1.0:
        a /= 16.0
        e += 1
    while a < 1.0 / 16.0:
        a *= 16.0
        e -= 1
    return sign | (e << 24) | int(a * 16777216.0)


def sample_bytes(fmt, v, end):
    if fmt == 1:
        return struct.pack(end + "I", ibm_word(v))
    if fmt == 5:
        return struct.pack(end + "f", v)
    if fmt == 2:
        return struct.pack(end + "i", int(v))
    if fmt == 3:
        return struct.pack(end + "h", int(v))
    return struct.pack("b", int(v))


def ebcdic(text):
    out = bytearray()
    for c in text:
        if "A" <= c <= "I":
            out.append(0xC1 + ord(c) - ord("A"))
        elif "J" <= c <= "R":
            out.append(0xD1 + ord(c) - ord("J"))
        elif "S" <= c <= "Z":
            out.append(0xE2 + ord(c) - ord("S"))
        elif "0" <= c <= "9":
            out.append(0xF0 + ord(c) - ord("0"))
        elif c in "():":
            out.append({"(": 0x4D, ")": 0x5D, ":": 0x7A}[c])
        else:
            out.append(0x40)
    return bytes(out)


def segy(fmt, big, ebcdic_text, traces, reel_samples=None, counts=None, interval=1000, revision=0,
         ext_count=0, ext_blocks=()):
    """A SEG-Y file: `traces` is a list of sample lists; `counts` overrides the
    sample count written in each trace header. `ext_blocks` (3200 bytes each)
    follow the binary header, whose bytes 3505-3506 say `ext_count`."""
    end = ">" if big else "<"
    text = "C 1 SONDREL FUZZ SEED FORMAT %d %s" % (fmt, "BIG" if big else "LITTLE")
    text = text.ljust(3200)
    head = ebcdic(text) if ebcdic_text else text.encode("ascii")
    n = reel_samples if reel_samples is not None else (len(traces[0]) if traces else 0)
    binary = struct.pack(end + "iii", 7, 11, 1)
    binary += struct.pack(end + "hhHHHHh", 1, 0, interval, interval, n, n, fmt)
    binary += struct.pack(end + "h", 1) * 13
    binary += b"\0" * (300 - len(binary))
    binary += struct.pack(end + "Hhh", revision, 1, ext_count)
    binary += b"\0" * (400 - len(binary))
    out = bytearray(head + binary)
    for block in ext_blocks:
        out += block
    for k, samples in enumerate(traces):
        count = counts[k] if counts is not None else len(samples)
        h = bytearray(240)
        struct.pack_into(end + "iiii", h, 0, k + 1, k + 1, 1000 + k, 1)
        struct.pack_into(end + "h", h, 28, 1)
        struct.pack_into(end + "h", h, 70, -10)
        struct.pack_into(end + "ii", h, 72, 1234567 + k, -7654321 - k)
        struct.pack_into(end + "h", h, 108, 25)
        struct.pack_into(end + "Hh", h, 114, count, interval)
        struct.pack_into(end + "hhhhhh", h, 156, 2015, 123, 12, 30, 15, 1)
        # SEG-Y revision 1 fields: CDP X and Y, inline, crossline, shotpoint, its scalar.
        struct.pack_into(end + "iiiiih", h, 180, 500000 + k, 6000000 - k, 1, 100 + k, 7 * k, -100)
        out += h
        for v in samples:
            out += sample_bytes(fmt, v, end)
    return bytes(out)


def segy_rev2(fmt, big, minor, traces, extensions=0, pre=b"", trailer=0, extended_count_only=False):
    """A SEG-Y revision 2.0 (minor 0) or 2.1 file: its binary header field by
    field at its widths with the byte-order constant, `extensions` additional
    trace headers after every trace header (the first Trace Header Extension
    1, the others named SEG0000n), `pre` bytes before the first trace (its
    offset at 3521-3528) and `trailer` 3200-byte stanzas after the last one."""
    end = ">" if big else "<"
    text = ("C 1 SONDREL FUZZ SEED REV2.%d FORMAT %d" % (minor, fmt)).ljust(3200).encode("ascii")
    n = len(traces[0]) if traces else 0
    short_n = 0 if extended_count_only else n
    b = struct.pack(end + "iii", 7, 11, 1)
    b += struct.pack(end + "hhHHHHh", 1, 0, 1000, 1000, short_n, short_n, fmt)
    b += struct.pack(end + "h", 1) * 13
    b += b"\0" * (60 - len(b))
    b += struct.pack(end + "iii", 0, 0, n if extended_count_only else 0)
    b += struct.pack(end + "dd", 1000.0 if extended_count_only else 0.0, 0.0)
    b += struct.pack(end + "iiI", 0, 0, 16909060)
    b += b"\0" * 200
    b += bytes([2, minor]) + struct.pack(end + "hh", 1, 0)
    b += struct.pack(end + "I", extensions) if minor == 0 else struct.pack(end + "Hh", extensions, 1)
    b += struct.pack(end + "hQQi", 4, len(traces), 3600 + len(pre) if pre else 0, trailer)
    b += b"\0" * (400 - len(b))
    out = bytearray(text + b + pre)
    for k, samples in enumerate(traces):
        h = bytearray(240)
        struct.pack_into(end + "iiii", h, 0, k + 1, k + 1, 1000 + k, 1)
        struct.pack_into(end + "h", h, 70, -10)
        struct.pack_into(end + "ii", h, 72, 1234567 + k, -7654321 - k)
        struct.pack_into(end + "Hh", h, 114, 0 if extended_count_only else len(samples), 1000)
        h[232:240] = b"SEG00000"
        out += h
        if extensions > 0:
            e = bytearray(240)
            struct.pack_into(end + "qqqq", e, 0, 5000000000 + k, k + 1, 1000 + k, 1)
            struct.pack_into(end + "dd", e, 96, 123456.75 + k, -765432.25 - k)
            struct.pack_into(end + "Hh", e, 156, extensions, 0)
            e[232:240] = b"SEG00001"
            out += e
        for i in range(2, extensions + 1):
            out += bytes((k * 31 + i * 7 + j) & 0xFF for j in range(232)) + b"SEG0000%d" % (i % 10)
        for v in samples:
            out += sample_bytes(fmt, v, end)
    out += "((SEG: TRAILER))".ljust(3200).encode("ascii") * trailer
    return bytes(out)


def ramp(traces, samples, spike=None):
    """Samples of -1, 0 and 1 (median peak 1), and optionally one trace with a
    spike of 127, which the cleaning run zeroes in every format."""
    t = [[((i * 7 + k * 3) % 3) - 1 for i in range(samples)] for k in range(traces)]
    if spike is not None:
        t[spike][samples // 2] = 127
    return t


def seeds_segy():
    files = {}
    for fmt in FORMATS:
        for big in (True, False):
            for eb in (True, False):
                name = "f%d-%s-%s" % (fmt, "be" if big else "le", "ebcdic" if eb else "ascii")
                files[name] = segy(fmt, big, eb, ramp(5, 12, spike=3))
        # Odd but legal layouts, big-endian.
        files["f%d-varying" % fmt] = segy(fmt, True, True, [ramp(1, 8)[0], ramp(1, 20)[0], ramp(1, 3)[0]])
        zero = segy(fmt, True, False, ramp(3, 6), counts=[0, 0, 0])
        files["f%d-zero-counts" % fmt] = zero
        files["f%d-partial" % fmt] = segy(fmt, True, True, ramp(3, 10))[:-5]
        files["f%d-header-only" % fmt] = segy(fmt, True, True, [], reel_samples=10)
    # Large (but honest) sample counts, and a binary header that disagrees
    # with the first trace header.
    files["f1-long-trace"] = segy(1, True, True, ramp(2, 3000))
    files["f5-reel-disagrees"] = segy(5, True, False, ramp(3, 16), reel_samples=40)
    # Extended text blocks: counted by a rev 1 file, counted up to the
    # ((SEG: EndText)) stanza (-1), and a rev 0 file whose blocks only the
    # trace length explains.
    text_block = "C EXTENDED TEXT".ljust(3200).encode("ascii")
    end_block = "((SEG: EndText))".ljust(3200).encode("ascii")
    files["f1-ext-rev1"] = segy(1, True, True, ramp(4, 10, spike=2), revision=0x0100, ext_count=2,
                                ext_blocks=[text_block, end_block])
    files["f3-ext-stanza-le"] = segy(3, False, False, ramp(4, 10), ext_count=-1,
                                     ext_blocks=[text_block, ebcdic("(( SEG: ENDTEXT ))".ljust(3200))])
    files["f5-ext-binary-tiles"] = segy(5, True, False, ramp(5, 9), ext_count=1,
                                        ext_blocks=[bytes(range(256)) * 12 + bytes(128)])
    # Trace headers whose counts do not frame the file: every header says 30
    # while the binary header's 12 tiles it, and one bad count mid-line.
    files["f1-framing-binary"] = segy(1, True, True, ramp(6, 12, spike=1), counts=[30] * 6)
    files["f2-framing-one-bad"] = segy(2, True, True, ramp(6, 12), counts=[12, 12, 40, 12, 12, 12])
    # Special float values.
    specials = [[0.0, -0.0, float("inf"), float("-inf"), float("nan"), 3.4e38, 1e-45, -1.0]] * 3
    files["f5-specials"] = segy(5, True, False, specials)
    # SEG-Y revision 2.0 and 2.1: plain, with Trace Header Extension 1, two
    # additional headers (big-endian), bytes before the first trace, a data
    # trailer, the sample count in the extended field only.
    for fmt in (1, 5):
        for big in (True, False):
            order = "be" if big else "le"
            for minor in (0, 1):
                files["f%d-rev2%d-%s" % (fmt, minor, order)] = segy_rev2(fmt, big, minor, ramp(5, 12, spike=3))
                files["f%d-rev2%d-ext1-%s" % (fmt, minor, order)] = segy_rev2(
                    fmt, big, minor, ramp(5, 12, spike=3), extensions=1)
            files["f%d-rev21-pre-trailer-%s" % (fmt, order)] = segy_rev2(
                fmt, big, 1, ramp(4, 10, spike=1), extensions=1, pre=b"PRE" * 40, trailer=2)
            files["f%d-rev21-extended-count-%s" % (fmt, order)] = segy_rev2(
                fmt, big, 1, ramp(4, 10), extensions=1, extended_count_only=True)
        files["f%d-rev21-two-extensions" % fmt] = segy_rev2(fmt, True, 1, ramp(4, 8, spike=2), extensions=2)
    # Traces of more than 65535 samples (8-bit integers), the count in the extended
    # field only; the fuzzer's length limit cuts the file inside the trace.
    for big in (True, False):
        files["f8-rev21-long-trace-%s" % ("be" if big else "le")] = segy_rev2(
            8, big, 1, [[(i * 7) % 100 for i in range(65600)]], extended_count_only=True)
    return files


def seeds_encodings():
    files = {}
    ibm = [0x41100000, 0xC276A000, 0x42640000, 0x80000000, 0x41000000, 0x21100000, 0x20FFFFFF,
           0x1B100000, 0x7FFFFFFF, 0xFFFFFFFF, 0x61100000, 0x00000001]
    ieee = [0x3F800000, 0xC0000000, 0x40400000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000,
            0x00000001, 0x3DCCCCCD, 0x7F7FFFFF, 0x00800000]
    files["ibm-words"] = struct.pack("<%dI" % len(ibm), *ibm)
    files["ieee-words"] = struct.pack("<%dI" % len(ieee), *ieee)
    # Long enough for several 64-word blocks, with one odd word in a block.
    block = [0x41100000 + (i << 8) for i in range(200)]
    block[130] = 0x00000001
    files["ibm-blocks"] = struct.pack("<%dI" % len(block), *block)
    doubles = [1.0, -2.5, 40000.7, -1.5, 1e300, -1e300, float("nan"), float("inf"), 2147483648.0,
               -2147483649.0, 127.9, -128.9, 5e-324, 0.1]
    files["doubles"] = struct.pack("<%dd" % len(doubles), *doubles) * 6
    files["text-ascii"] = b"C 1 CLIENT SONDREL  LINE 7 ~`{}[]|\\^_ \r\n\t\x7f"
    files["text-ebcdic"] = bytes(range(256))
    return files


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    for folder, files in (("segy", seeds_segy()), ("encodings", seeds_encodings())):
        path = os.path.join(root, folder)
        os.makedirs(path, exist_ok=True)
        for name, data in sorted(files.items()):
            with open(os.path.join(path, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
