// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window's controls go. The layout was drawn for a font whose
// average character is 6 x 13 pixels; with another font every position and
// size is scaled by the ratio of its character cell to that one, horizontally
// and vertically apart, so the window grows with a larger system font.
//
// The controls along the top (Open, the check box, how the run decides what
// to zero, Save chart..., where the outputs go) keep their places; under them
// the panes (the file list and the session table, the selected file's
// entry, the peaks chart and the section) share the rest of the window on
// splitters that the user can drag, down to each pane's least height.
#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>

class QFont;
class QScreen;

namespace sondrel {

struct FormGeometry {
    QSize client;     // the window's client area at its smallest
    QSize opening;    // and as it opens (on a screen with room for it)
    QRect button;     // "Open"
    QRect checkBox;   // "Fix Parasound Navigation" (its width follows its text)
    QRect saveButton; // "Save chart...", at the right above the panes
    // How a run decides what to zero, between the check box and Save
    // chart...: the factor, "x", the median (the whole file's or a running
    // one) and the running median's window N.
    QRect factorBox;
    QRect timesLabel;
    QRect medianBox;
    QRect windowBox;
    QRect outputLine;   // where the outputs go, above the panes
    QRect changeButton; // "Change...", the output folder, at the end of that line
    QRect panes;        // the splitters' area: files, entry, chart, section
    QRect statusBar;    // along the bottom edge, the full width
    int handle = 0;     // a splitter's handle between two panes
    // Each pane's least height, and its height as the window opens.
    int filesLeast = 0, entryLeast = 0, chartLeast = 0, sectionLeast = 0;
    int filesOpening = 0, entryOpening = 0, chartOpening = 0, sectionOpening = 0;
};

// The character cell the layout was designed for.
inline constexpr QSizeF designCell{6.0, 13.0};

// The average width of the 52 letters and the line height of `font`.
QSizeF CharacterCell(const QFont& font);

// The layout scaled from designCell to `cell`: the window at its smallest.
FormGeometry ScaledGeometry(QSizeF cell);

// That layout in a larger client area: the controls at the right edge
// (Save chart..., Change...) keep to it, the output line and the panes take
// the width, the panes the height, the status bar keeping to the bottom. A
// client smaller than the layout's is taken as its own size.
FormGeometry Stretched(const FormGeometry& smallest, QSize client);

// The client size to open at: the layout's opening size, made no larger than
// `available` (a screen's room for windows, less `frame` for the title bar
// and borders) and no smaller than the smallest.
QSize OpeningSize(const FormGeometry& g, QSize available, QSize frame);

} // namespace sondrel
