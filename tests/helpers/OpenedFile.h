// SPDX-License-Identifier: GPL-3.0-or-later
// A SEG-Y file written by a test into a fresh folder and opened for reading.
#pragma once

#include <string>

#include "file/SegyFileIn.h"
#include "support/SegyFixture.h"

namespace fixture {

struct OpenedFile {
    TempDir dir;
    CSegyFileIn in;
    bool ok = false;
    explicit OpenedFile(const std::string& bytes) {
        WriteFile(dir / "f.sgy", bytes);
        ok = in.Open((dir / "f.sgy").c_str());
    }
    explicit OpenedFile(const Recipe& s) : OpenedFile(Build(s)) {}
};

} // namespace fixture
