// SPDX-License-Identifier: GPL-3.0-or-later
// A reduced section drawn as a variable-density picture: a grey scale
// symmetric about zero (positive black, negative white, zero mid-grey)
// clipped at a level, the traces a run zeroes marked in red along the top
// edge and tinted red through the image, trace numbers across (counted from
// 1, as the QC report counts them) and the vertical axis in the file's own
// terms down. The window draws it into a widget's rectangle, sondrel-plot
// into a picture of a line before and after cleaning.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

#include "run/SectionReduction.h"

class QFont;
class QPainter;

namespace sondrel {

struct SectionView {
    const SectionGrid* grid = nullptr;
    // The amplitude drawn full black (and its negative full white); 0 or
    // less: the grid's own clip level.
    double clip = 0.0;
    // Traces (from 0, ascending) marked in red; null or empty: none.
    const std::vector<int64_t>* zeroed = nullptr;
    QString title; // above the pane, plain text
};

// The red of the zeroed traces' marks.
QRgb SectionZeroedRed();

// Where the pixels go inside `area` drawn with `font`, the rest being the
// title, the red strip and the axes: the size of grid to reduce for it.
QRect SectionPlotRect(const QRect& area, const QFont& font);
// The same by the font's height in pixels: needs no font (nor a running
// application) to be known.
QRect SectionPlotRect(const QRect& area, int fontPixels);

// The grid's pixels, one a grid pixel: grey about zero clipped at `clip`,
// pixels no sample reaches in a pale blue.
QImage SectionPixels(const SectionGrid& grid, double clip);

// One pane into `area`: the title, the pixels scaled to the plot rectangle
// (SectionPlotRect), the zeroed traces' red marks above it and red tint
// through it (3 pixels wide at least), and the axes with their labels. A view
// without a grid, or with an empty one, draws the title and a blank plot.
void DrawSection(QPainter& painter, const QRect& area, const SectionView& view);

// sondrel-plot's section picture: the whole line before cleaning above, as
// the output holds it below, on white.
constexpr QSize kSectionPictureSize{1400, 900};
constexpr int kSectionPictureFontPixels = 13;
// The two panes' areas in a picture of `size`.
QRect SectionUpperPane(QSize size);
QRect SectionLowerPane(QSize size);
QImage SectionComparison(const SectionView& before, const SectionView& after, QSize size = kSectionPictureSize);

} // namespace sondrel
