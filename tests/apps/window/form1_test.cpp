// SPDX-License-Identifier: GPL-3.0-or-later
// The window as it opens, and its side of the cleaning run's front end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QLogValueAxis>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <cmath>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

#include "chart/PeakChart.h"
#include "window/Form1.h"
#include "window/FormLayout.h"
#include "window/StatusLabel.h"

using namespace sondrel;

namespace {

using sondrel::Form1;
using sondrel::PeakChart;

template <class T> T* Child(const QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QString StatusText(const Form1& w) { return Child<QLabel>(w, "toolStripStatusLabel1")->text(); }

TEST(Form1Start, ControlsAsDrawnWithNothingChosenYet) {
    Form1 w;
    EXPECT_EQ(w.objectName(), "Form1");
    EXPECT_EQ(w.windowTitle(), "Kelvane");

    const sondrel::FormGeometry g = sondrel::ScaledGeometry(sondrel::CharacterCell(w.font()));
    EXPECT_EQ(w.size(), g.client);
    auto* button = Child<QPushButton>(w, "button1");
    auto* check = Child<QCheckBox>(w, "checkBox1");
    auto* list = Child<QListWidget>(w, "listBox1");
    auto* chart = Child<PeakChart>(w, "tChart1");
    auto* bar = Child<QStatusBar>(w, "statusStrip1");
    auto* outputLine = Child<QLabel>(w, "label1");
    auto* change = Child<QPushButton>(w, "button2");
    auto* details = Child<QPlainTextEdit>(w, "textBox1");
    auto* save = Child<QPushButton>(w, "button3");
    EXPECT_EQ(button->text(), "Open");
    EXPECT_EQ(outputLine->geometry(), g.outputLine);
    EXPECT_EQ(change->text(), "Change...");
    EXPECT_EQ(change->geometry(), g.changeButton);
    EXPECT_EQ(details->geometry(), g.details);
    EXPECT_TRUE(details->isReadOnly());
    EXPECT_TRUE(details->toPlainText().isEmpty());
    EXPECT_EQ(save->text(), "Save chart...");
    EXPECT_EQ(save->geometry(), g.saveButton);
    EXPECT_EQ(button->geometry(), g.button);
    EXPECT_EQ(check->text(), "Fix Parasound Navigation");
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->pos(), g.checkBox.topLeft());
    EXPECT_GE(check->width(), check->sizeHint().width()); // the whole text shows
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->geometry(), g.list);
    EXPECT_EQ(chart->geometry(), g.chart);
    EXPECT_EQ(chart->Series()->count(), 0);
    EXPECT_EQ(StatusText(w), "toolStripStatusLabel1");
    EXPECT_EQ(bar->geometry().bottom(), w.height() - 1);
    EXPECT_EQ(bar->geometry().left(), 0);
    EXPECT_EQ(bar->width(), w.width());

    // How a run decides what to zero: 100 x the whole-file median, the
    // running median's N (51) waiting for its choice; Clean again waits
    // for a selection.
    auto* factor = Child<QDoubleSpinBox>(w, "numericUpDown1");
    auto* median = Child<QComboBox>(w, "comboBox1");
    auto* window = Child<QSpinBox>(w, "numericUpDown2");
    auto* again = Child<QPushButton>(w, "button4");
    EXPECT_EQ(factor->value(), 100.0);
    EXPECT_EQ(factor->geometry(), g.factorBox);
    EXPECT_EQ(Child<QLabel>(w, "label2")->text(), "\u00d7");
    EXPECT_EQ(median->currentText(), "whole-file median");
    EXPECT_EQ(median->count(), 2);
    EXPECT_EQ(median->geometry(), g.medianBox);
    EXPECT_EQ(window->value(), 51);
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(window->geometry(), g.windowBox);
    EXPECT_EQ(again->text(), "Clean again");
    EXPECT_FALSE(again->isEnabled());
    EXPECT_EQ(again->geometry(), g.againButton);
    const CleaningOptions settings = w.EditSettings();
    EXPECT_EQ(settings.thresholdFactor, 100.0);
    EXPECT_EQ(settings.runningMedian, 0u);
    // Nothing overlaps: each control has its own place.
    const QWidget* placed[] = {button,     check,  factor, median, window,  save,
                               outputLine, change, list,   again,  details, chart};
    for (const QWidget* a : placed)
        for (const QWidget* b : placed)
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }

    // Children stack in the order check box, list, status bar, button,
    // chart, then the output line, its button, the details and Save chart,
    // then the factor and the median, and Clean again.
    const QObjectList& kids = w.children();
    std::vector<QString> widgets;
    for (QObject* k : kids)
        if (k->isWidgetType() && !k->inherits("QDialog")) widgets.push_back(k->objectName());
    EXPECT_EQ(widgets, (std::vector<QString>{"checkBox1", "listBox1", "statusStrip1", "button1", "tChart1", "label1",
                                             "button2", "textBox1", "button3", "numericUpDown1", "label2", "comboBox1",
                                             "numericUpDown2", "button4"}));
}

TEST(Form1Start, WindowIconIsSondrelsFromTheResources) {
    Form1 w;
    const QIcon icon = w.windowIcon();
    for (int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // A rounded badge: clear in the corner, opaque inside.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 4, size * 5 / 6)), 255);
    }
}

TEST(Form1Start, ChartIsALogPlotWithOneBlueLineAndNoLegend) {
    Form1 w;
    auto* view = Child<PeakChart>(w, "tChart1");
    QChart* chart = view->chart();
    EXPECT_FALSE(chart->legend()->isVisible());
    EXPECT_FALSE(chart->isBackgroundVisible());
    ASSERT_EQ(chart->series().size(), 1);
    auto* series = qobject_cast<QLineSeries*>(chart->series().front());
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->name(), "fastLine1");
    EXPECT_EQ(series->color(), QColor(68, 102, 163));
    EXPECT_FALSE(series->pointsVisible());

    EXPECT_TRUE(chart->axes(Qt::Vertical, series).contains(view->LeftAxis()));
    EXPECT_EQ(view->LeftAxis()->type(), QAbstractAxis::AxisTypeLogValue);
    EXPECT_EQ(view->LeftLabels()->titleText(), "Median Amplitude");
    EXPECT_EQ(view->BottomAxis()->titleText(), "Trace Number");
    for (QAbstractAxis* axis : chart->axes()) EXPECT_NE(axis->alignment(), Qt::AlignRight); // no right axis
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) EXPECT_EQ(axis->alignment(), Qt::AlignBottom);

    // Transparent: the chart's corner shows the window's own background.
    const QImage shot = w.grab().toImage();
    const QColor window = w.palette().color(QPalette::Window);
    EXPECT_EQ(shot.pixelColor(view->geometry().topLeft() + QPoint(2, 2)), window);
    EXPECT_EQ(shot.pixelColor(view->geometry().bottomRight() - QPoint(2, 2)), window);
}

TEST(Form1Start, TabGoesOpenListCheckBoxChangeSaveChart) {
    Form1 w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* button = Child<QPushButton>(w, "button1");
    auto* list = Child<QListWidget>(w, "listBox1");
    auto* check = Child<QCheckBox>(w, "checkBox1");
    auto* change = Child<QPushButton>(w, "button2");
    auto* save = Child<QPushButton>(w, "button3");
    EXPECT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), check);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QDoubleSpinBox>(w, "numericUpDown1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Child<QComboBox>(w, "comboBox1"));
    // The running median's N is passed over while the whole file's median
    // is chosen (it is disabled), and Clean again while nothing is selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), change);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), save);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
}

TEST(Form1Start, OpenDialogTakesSeveralFilesOfAnyTypeAndShowsItsName) {
    Form1 w;
    auto* dialog = Child<QFileDialog>(w, "openFileDialog1");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    for (const QString& filter : dialog->nameFilters()) EXPECT_TRUE(filter.endsWith("(*)")) << filter.toStdString();

    // Shown modally for real; inspected and cancelled once it is up.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(edit->text(), "openFileDialog1");
        seen = true;
        dialog->reject();
    });
    std::vector<std::string> paths{"left over"};
    EXPECT_FALSE(w.ShowOpenDialog(paths));
    EXPECT_TRUE(seen);
}

TEST(Form1Start, ClickingTheChartChangesNothing) {
    Form1 w;
    int dialogs = 0;
    w.SetOpenDialogHook([&](std::vector<std::string>&) { return ++dialogs, false; });
    w.ReplaceChartPoints(PeakStore::Of({5, 1, 9}));
    w.show();
    auto* chart = Child<PeakChart>(w, "tChart1");
    const auto before = chart->Series()->points();
    QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, chart->viewport()->rect().center());
    QTest::mouseDClick(chart->viewport(), Qt::LeftButton, {}, chart->viewport()->rect().center());
    EXPECT_EQ(chart->Series()->points(), before);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(StatusText(w), "toolStripStatusLabel1");
}

TEST(Form1FrontEnd, ChartPlotsPeaksByTraceWithZerosOnTheBottomEdge) {
    Form1 w;
    auto* chart = Child<PeakChart>(w, "tChart1");
    const double inf = std::numeric_limits<double>::infinity();
    w.ReplaceChartPoints(PeakStore::Of({5, 1, 9}));
    ASSERT_EQ(chart->Series()->count(), 3);
    EXPECT_EQ(chart->Series()->at(0), QPointF(0, 5)); // in trace order, not sorted
    EXPECT_EQ(chart->Series()->at(1), QPointF(1, 1));
    EXPECT_EQ(chart->Series()->at(2), QPointF(2, 9));

    // Replaced, not appended to; a zero and an infinite peak keep the axis
    // finite and sit on its edges.
    w.ReplaceChartPoints(PeakStore::Of({300, 0, 5e4, inf}));
    const QList<QPointF> points = chart->Series()->points();
    ASSERT_EQ(points.size(), 4);
    QLogValueAxis* axis = chart->LeftAxis();
    EXPECT_EQ(axis->min(), 10.0);
    EXPECT_EQ(axis->max(), 1e6);
    EXPECT_EQ(points[1], QPointF(1, axis->min()));
    EXPECT_EQ(points[3], QPointF(3, axis->max()));
    EXPECT_EQ(points[0].y(), 300.0);
    EXPECT_EQ(chart->LeftLabels()->categoriesLabels(),
              (QStringList{"1.0 x10<sup>1</sup>", "1.0 x10<sup>2</sup>", "1.0 x10<sup>3</sup>", "1.0 x10<sup>4</sup>",
                           "1.0 x10<sup>5</sup>", "1.0 x10<sup>6</sup>"}));
    EXPECT_EQ(chart->LeftLabels()->min(), 1.0); // decades, spanning what the log axis spans
    EXPECT_EQ(chart->LeftLabels()->max(), 6.0);
    EXPECT_GE(chart->BottomAxis()->max(), 3.0);

    w.ReplaceChartPoints(PeakStore::Of({}));
    EXPECT_EQ(chart->Series()->count(), 0);
    EXPECT_GT(chart->LeftAxis()->min(), 0.0);
}

TEST(Form1FrontEnd, AMillionPeaksAreCutToTheChartWidthAndKeepTheirSpike) {
    Form1 w;
    w.show();
    auto* chart = Child<PeakChart>(w, "tChart1");
    std::vector<double> peaks(1'000'000);
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = 10.0 + double(i % 13);
    peaks[777'777] = 4e6;
    w.ReplaceChartPoints(PeakStore::Of(peaks));
    const int columns = chart->Columns();
    EXPECT_GE(columns, chart->width());
    EXPECT_LE(chart->Series()->count(), 2 * columns);
    EXPECT_EQ(chart->Shown().traces, static_cast<long>(peaks.size()));
    bool spike = false;
    for (const QPointF& p : chart->Series()->points()) spike = spike || (p == QPointF(777'777, 4e6));
    EXPECT_TRUE(spike);
    EXPECT_GE(chart->BottomAxis()->max(), 999'999.0);

    // Wider chart, finer reduction, from the same peaks.
    chart->resize(chart->width() * 2, chart->height());
    EXPECT_GE(chart->Columns(), 2 * columns - 1);
    EXPECT_GT(chart->Series()->count(), 2 * columns);
    EXPECT_LE(chart->Series()->count(), 2 * chart->Columns());
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(Form1FrontEnd, SuspendedChartDoesNotRepaintUntilRefreshed) {
    Form1 w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* chart = Child<PeakChart>(w, "tChart1");
    PaintCounter counter;
    chart->viewport()->installEventFilter(&counter);

    w.SuspendChart();
    w.ReplaceChartPoints(PeakStore::Of({1, 2, 3, 400}));
    w.SetStatusText("/data/line07.sgy : reading  trace 100");
    w.ProcessEvents();
    QTest::qWait(20);
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(StatusText(w), "/data/line07.sgy : reading  trace 100");

    w.ResumeChart();
    w.RefreshChart();
    EXPECT_GE(counter.paints, 1); // at once, not at the next pump
}

// The run's peaks (4 to 8 bytes a trace) are held by the chart, not
// copied, and only until the threshold cuts them into the file's series.
TEST(Form1FrontEnd, ThePeaksAreHeldUntilTheThresholdAndNotCopied) {
    Form1 w;
    auto* chart = Child<PeakChart>(w, "tChart1");
    const std::shared_ptr<const PeakStore> peaks = PeakStore::Of({5, 1, 900, 9});
    w.ReplaceChartPoints(peaks);
    EXPECT_EQ(peaks.use_count(), 2);
    EXPECT_EQ(chart->Series()->count(), 4); // shown uncut meanwhile
    EXPECT_EQ(peaks.use_count(), 2);        // and still held for the threshold
    w.SetChartThreshold(100.0);
    EXPECT_EQ(peaks.use_count(), 1);
    EXPECT_EQ(chart->Shown().zeroed, (std::vector<PeakPoint>{{2, 900}}));
    EXPECT_EQ(chart->Series()->count(), 3);
}

TEST(Form1FrontEnd, FailedFilesAreMarkedInTheListInRunOrder) {
    Form1 w;
    // Chosen twice, /data/a.sgy has two entries, settled in order.
    PlanRequest request;
    request.inputs = {"/data/a.sgy", "/data/notes.txt", "/data/a.sgy", "/data/empty.sgy", "/data/cut.sgy"};
    request.outputFolder = w.StartFolder();
    for (const PlannedFile& f : MakePlan(request).files) w.AddFile(f);
    auto failed = [](const char* input, FailureKind kind, const char* reason) {
        return FileResult{input, "", FileStatus::Failed, {}, kind, reason};
    };
    auto cleaned = [](const char* input, const char* output, long traces, long zeroed, double median, double threshold,
                      long long trailing, std::vector<FileNote> notes) {
        CleanedFileSummary s;
        s.input = input;
        s.outputName = output;
        s.tracesRead = traces;
        s.tracesZeroed = zeroed;
        s.medianPeak = median;
        s.threshold = threshold;
        s.trailingBytes = trailing;
        s.notes = std::move(notes);
        return s;
    };
    w.FileCleaned(cleaned("/data/a.sgy", "a_cln.sgy", 250, 2, 3.5, 350, 0, {}));
    w.FileFailed(failed("/data/notes.txt", FailureKind::NotCleanable, "not a SEG-Y file"));
    w.FileFailed(failed("/data/a.sgy", FailureKind::ReadError, "read error at trace 7"));
    w.FileFailed(failed("/data/empty.sgy", FailureKind::NotCleanable, "no traces"));
    // Cleaned, with a warning and a note, each shown by its kind.
    w.FileCleaned(cleaned("/data/cut.sgy", "cut_cln.sgy", 9, 0, 1.0, 100.0, 100,
                          {{FileNoteKind::TrailingBytes, NoteSeverity::Warning,
                            "the file ends inside trace 10; its 100 bytes are not in the output"},
                           {FileNoteKind::ExtendedText, NoteSeverity::Note, "1 extended text block copied"}}));
    w.FileFailed(failed("/data/unknown.sgy", FailureKind::NotCleanable, "not a SEG-Y file")); // not listed: ignored

    auto* list = Child<QListWidget>(w, "listBox1");
    ASSERT_EQ(list->count(), 5);
    // Each entry says where its output goes: where it went, once cleaned.
    const QString here = QString::fromStdString(w.StartFolder());
    EXPECT_EQ(list->item(0)->text(), "/data/a.sgy  \u2192  a_cln.sgy  [2 of 250 traces zeroed]");
    EXPECT_EQ(list->item(1)->text(), "/data/notes.txt  \u2192  " + here + "/notes_cln.sgy  [failed: not a SEG-Y file]");
    EXPECT_EQ(list->item(2)->text(), "/data/a.sgy  \u2192  " + here + "/a_cln.sgy  [failed: read error at trace 7]");
    EXPECT_EQ(list->item(3)->text(), "/data/empty.sgy  \u2192  " + here + "/empty_cln.sgy  [failed: no traces]");
    EXPECT_EQ(list->item(4)->text(), "/data/cut.sgy  \u2192  cut_cln.sgy  [0 of 9 traces zeroed]"
                                     "  [warning: the file ends inside trace 10; its 100 bytes are not in the output]"
                                     "  [note: 1 extended text block copied]");
    EXPECT_NE(list->item(1)->foreground(), list->item(0)->foreground());
    EXPECT_NE(list->item(4)->foreground(), list->item(0)->foreground()); // warned
}

// With no file's chart shown there is nothing to save: no dialog, no file,
// and the status line says why.
TEST(Form1FrontEnd, AnEmptyChartIsNotSaved) {
    Form1 w;
    int dialogs = 0;
    w.SetSaveDialogHook([&](QString&) {
        ++dialogs;
        return true;
    });
    Child<QPushButton>(w, "button3")->click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(StatusText(w), "no chart to save: select a cleaned file first");
    const QString path = QDir::temp().filePath(QStringLiteral("sondrel-empty-chart-%1.png").arg(::getpid()));
    QString error;
    EXPECT_FALSE(w.SaveChart(path, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// Enlarged, the window's list, details and chart grow with it; it cannot be
// made smaller than its layout, so nothing is cut off or covered.
TEST(Form1FrontEnd, TheControlsFollowTheWindowsSize) {
    Form1 w;
    const QSize smallest = w.size();
    const QRect chart = Child<QWidget>(w, "tChart1")->geometry();
    const int saveMargin = smallest.width() - Child<QWidget>(w, "button3")->geometry().right();
    EXPECT_EQ(w.minimumSize(), smallest);
    w.show();
    w.resize(smallest + QSize(400, 300));
    QTest::qWait(10);
    EXPECT_EQ(Child<QWidget>(w, "tChart1")->width(), chart.width() + 400);
    EXPECT_GT(Child<QWidget>(w, "tChart1")->height(), chart.height() + 150);
    EXPECT_EQ(w.width() - Child<QWidget>(w, "button3")->geometry().right(), saveMargin);
    EXPECT_EQ(Child<QWidget>(w, "statusStrip1")->geometry().bottom(), w.height() - 1);
    EXPECT_LT(Child<QWidget>(w, "tChart1")->geometry().bottom(), Child<QWidget>(w, "statusStrip1")->y());
    w.resize(smallest - QSize(200, 200));
    QTest::qWait(10);
    EXPECT_EQ(w.size(), smallest);
    EXPECT_EQ(Child<QWidget>(w, "tChart1")->geometry(), chart);
}

TEST(Form1FrontEnd, LargerFontLaysTheWindowOutLarger) {
    Form1 w;
    const QSize before = w.size();
    QFont big = w.font();
    big.setPixelSize(QFontInfo(w.font()).pixelSize() * 2);
    w.setFont(big);
    EXPECT_GT(w.width(), before.width() * 3 / 2);
    EXPECT_GT(w.height(), before.height() * 3 / 2);
    const QRect client = w.rect();
    const char* names[] = {"button1",  "checkBox1", "label1",  "button2",     "listBox1",
                           "textBox1", "button3",   "tChart1", "statusStrip1"};
    for (const char* name : names) {
        const QWidget* c = Child<QWidget>(w, name);
        EXPECT_TRUE(client.contains(c->geometry())) << name;
    }
    auto* check = Child<QCheckBox>(w, "checkBox1");
    EXPECT_GE(check->width(), check->sizeHint().width());
    EXPECT_LT(Child<QWidget>(w, "button1")->geometry().bottom(), Child<QWidget>(w, "label1")->y());
    EXPECT_LT(Child<QWidget>(w, "button3")->geometry().bottom(), Child<QWidget>(w, "button2")->y());
    EXPECT_LT(Child<QWidget>(w, "label1")->geometry().bottom(), Child<QWidget>(w, "listBox1")->y());
    EXPECT_LT(Child<QWidget>(w, "button2")->geometry().bottom(), Child<QWidget>(w, "listBox1")->y());
    EXPECT_LT(Child<QWidget>(w, "listBox1")->geometry().bottom(), Child<QWidget>(w, "textBox1")->y());
    EXPECT_LT(Child<QWidget>(w, "textBox1")->geometry().bottom(), Child<QWidget>(w, "tChart1")->y());
    EXPECT_LT(Child<QWidget>(w, "tChart1")->geometry().bottom(), Child<QWidget>(w, "statusStrip1")->y());
}

} // namespace

namespace {

// Resized either way, the status bar stays along the bottom edge, the full
// width, and never leaves the window.
TEST(Form1Layout, StatusBarStaysDockedToTheBottom) {
    Form1 w;
    w.show();
    auto* bar = Child<QStatusBar>(w, "statusStrip1");
    for (const QSize size : {QSize(1000, 800), QSize(500, 300), w.size()}) {
        w.resize(size);
        QTest::qWait(10);
        EXPECT_EQ(bar->geometry().bottom(), w.height() - 1) << size.width() << "x" << size.height();
        EXPECT_EQ(bar->x(), 0);
        EXPECT_EQ(bar->width(), w.width());
        EXPECT_TRUE(bar->isVisible());
    }
}

} // namespace
