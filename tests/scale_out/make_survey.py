#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a small survey for the scale-out recipes.

    make_survey.py FOLDER

Twelve lines of a few hundred traces in FOLDER/north and FOLDER/south, with
a few spike traces each; FOLDER/south/line03.sgy has the base name of
FOLDER/north/line03.sgy, so their outputs would take one name. Prints the
lines' absolute paths, one a line, in survey order (north, then south).
"""
import os
import sys

import numpy as np
import segyio

folder = os.path.abspath(sys.argv[1])
rng = np.random.default_rng(20261213)
names = [("north", f"line{k:02d}.sgy") for k in range(1, 7)]
names += [("south", n) for n in ("line03.sgy", "line08.sgy", "line09.sgy", "line10.sgy", "line11.sgy", "line12.sgy")]
for number, (side, name) in enumerate(names):
    os.makedirs(os.path.join(folder, side), exist_ok=True)
    traces = 200 + 25 * number
    data = rng.normal(0.0, 1.0, size=(traces, 150)).astype(np.float32)
    # Spikes far above 100 times the median peak, in one to three traces.
    for trace in rng.choice(traces, size=1 + number % 3, replace=False):
        data[trace, rng.integers(150)] = 1e5 * (1 + number)
    path = os.path.join(folder, side, name)
    segyio.tools.from_array(path, data, format=5, dt=2000)
    print(path)
