// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartPicture.h"

#include <QChart>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace sondrel {

namespace {

// "2.07 x10⁵", as the amplitude axis writes its decades but with the power
// in superscript digits: a title is one run of text, in a PNG and in an SVG
// that other programs draw.
QString Superscript(int n) {
    static const char16_t digits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString out = n < 0 ? QString(QChar(u'⁻')) : QString();
    for (const QChar c : QString::number(std::abs(n))) out += QChar(digits[c.digitValue()]);
    return out;
}

QString Amplitude(double v) {
    if (std::isinf(v)) return QStringLiteral("infinity");
    if (!(v > 0.0)) return QString::number(v);
    int decade = static_cast<int>(std::floor(std::log10(v)));
    double mantissa = v / std::pow(10.0, decade);
    if (mantissa >= 9.995) {
        mantissa = 1.0;
        ++decade;
    }
    return QStringLiteral("%1 x10%2").arg(mantissa, 0, 'f', 2).arg(Superscript(decade));
}

} // namespace

QString ChartTitle(const QString& name, const PeakSeries& s) {
    QString threshold = std::isfinite(s.threshold) && s.threshold > 0.0
                            ? QStringLiteral("threshold %1").arg(Amplitude(s.threshold))
                            : QStringLiteral("no threshold");
    // A threshold that follows the line: its range along the line.
    double low = std::numeric_limits<double>::infinity(), high = 0.0;
    for (const PeakSeries::ThresholdSpan& t : s.thresholdCurve) {
        if (t.low > 0.0) low = std::min(low, t.low);
        if (t.high > 0.0) high = std::max(high, t.high);
    }
    if (high > 0.0) {
        threshold = low == high
                        ? QStringLiteral("threshold %1 along the line").arg(Amplitude(low))
                        : QStringLiteral("threshold %1 to %2 along the line").arg(Amplitude(low), Amplitude(high));
    }
    // Marked up, so that a file name is taken as it is written ("<" and all).
    return QStringLiteral("<span>%1: %2 traces, %3 zeroed, %4</span>")
        .arg(name.toHtmlEscaped())
        .arg(s.traces)
        .arg(s.zeroed.size())
        .arg(threshold);
}

ChartPicture::ChartPicture(const PeakSeries& series, const QString& title, QSize size) {
    // Laid out and painted as a window would be, but never put on a screen.
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    chart.resize(size);
    chart.SetSeries(series);
    chart.SetTitle(title);
    // A picture is read on a page or a slide: its title says which line it is.
    QFont font = chart.chart()->titleFont();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    chart.chart()->setTitleFont(font);
    chart.show();
    chart.RepaintNow();
}

QImage ChartPicture::Image() {
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.render(&painter);
    return image;
}

bool ChartPicture::WritePng(QIODevice& out) { return Image().save(&out, "PNG"); }

bool ChartPicture::WriteSvg(QIODevice& out) {
    QSvgGenerator svg;
    svg.setOutputDevice(&out);
    svg.setSize(chart.size());
    svg.setViewBox(QRect(QPoint(0, 0), chart.size()));
    svg.setTitle(chart.chart()->title());
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    painter.fillRect(QRect(QPoint(0, 0), chart.size()), Qt::white);
    chart.render(&painter);
    return painter.end();
}

bool SaveChartPicture(ChartPicture& picture, const QString& path, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    if (!(svg ? picture.WriteSvg(file) : picture.WritePng(file))) {
        error =
            file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the picture cannot be made");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace sondrel
