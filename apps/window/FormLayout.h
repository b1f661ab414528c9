// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window's controls go. The layout was drawn for a font whose
// average character is 6 x 13 pixels; with another font every position and
// size is scaled by the ratio of its character cell to that one, horizontally
// and vertically apart, so the window grows with a larger system font.
#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>

class QFont;

namespace sondrel {

struct FormGeometry {
    QSize client;     // the window's client area
    QRect button;     // "Open"
    QRect checkBox;   // "Fix Parasound Navigation" (its width follows its text)
    QRect saveButton; // "Save chart...", at the right above the list
    // How a run decides what to zero, between the check box and Save
    // chart...: the factor, "x", the median (the whole file's or a running
    // one) and the running median's window N.
    QRect factorBox;
    QRect timesLabel;
    QRect medianBox;
    QRect windowBox;
    QRect againButton;  // "Clean again", the selected files, beside the list
    QRect outputLine;   // where the outputs go, above the list
    QRect changeButton; // "Change...", the output folder, at the end of that line
    QRect list;         // the file list
    QRect details;      // the selected file's whole entry, under the list
    QRect chart;        // the peaks chart
    QRect statusBar;    // along the bottom edge, the full width
};

// The character cell the layout was designed for.
inline constexpr QSizeF designCell{6.0, 13.0};

// The average width of the 52 letters and the line height of `font`.
QSizeF CharacterCell(const QFont& font);

// The layout scaled from designCell to `cell`: the window at its smallest.
FormGeometry ScaledGeometry(QSizeF cell);

// That layout in a larger client area: the controls at the right edge
// (Save chart..., Change..., Clean again) keep to it, the output line, the
// list, the details and the chart take the width; of the height, the list
// and the details take a sixth each and the chart the rest, the status bar
// keeping to the bottom. A client smaller than the layout's is taken as its
// own size.
FormGeometry Stretched(const FormGeometry& smallest, QSize client);

} // namespace sondrel
