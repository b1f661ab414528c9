// SPDX-License-Identifier: GPL-3.0-or-later
// The window as it opens, and its side of the cleaning run's front end.
#include <gtest/gtest.h>

#include <QAction>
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
#include <QScreen>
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

// Where a control is in the window, whatever pane holds it.
QRect InForm(const QWidget& w, const QWidget* c) { return QRect(c->mapTo(&w, QPoint(0, 0)), c->size()); }

TEST(Form1Start, ControlsAsDrawnWithNothingChosenYet) {
    Form1 w;
    EXPECT_EQ(w.objectName(), "Form1");
    EXPECT_EQ(w.windowTitle(), "Kelvane");

    const sondrel::FormGeometry g = sondrel::ScaledGeometry(sondrel::CharacterCell(w.font()));
    EXPECT_EQ(w.minimumSize(), g.client);
    EXPECT_EQ(w.size(), sondrel::OpeningSize(g, w.screen()->availableGeometry().size(), QSize(16, 48)));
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
    const CleaningOptions settings = w.EditSettings();
    EXPECT_EQ(settings.thresholdFactor, 100.0);
    EXPECT_EQ(settings.runningMedian, 0u);
    auto* section = Child<QWidget>(w, "sectionView1");
    auto* table = Child<QWidget>(w, "tableWidget1");
    auto* saveTable = Child<QPushButton>(w, "button5");
    EXPECT_EQ(saveTable->text(), "Save table...");
    EXPECT_FALSE(saveTable->isEnabled()); // no file settled yet
    EXPECT_FALSE(save->isEnabled());      // no chart shown yet
    // Nothing overlaps: each control has its own place.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QWidget* placed[] = {button, check, factor, median,  window, save,    outputLine,
                               change, list,  again,  details, chart,  section, saveTable};
    for (const QWidget* a : placed) {
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_TRUE(w.rect().contains(InForm(w, a))) << a->objectName().toStdString();
        for (const QWidget* b : placed)
            if (a != b) {
                EXPECT_FALSE(InForm(w, a).intersects(InForm(w, b)))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
    }
    // The panes, top to bottom: the files (the list, the session table on
    // a tab behind it), the entry, the chart, the section.
    EXPECT_FALSE(table->isVisible());
    EXPECT_LT(InForm(w, list).bottom(), InForm(w, details).top());
    EXPECT_LT(InForm(w, details).bottom(), InForm(w, chart).top());
    EXPECT_LT(InForm(w, chart).bottom(), InForm(w, section).top());
    EXPECT_LT(InForm(w, section).bottom(), Child<QWidget>(w, "statusStrip1")->y());

    // The controls along the top stack in the order check box, status bar,
    // button, the output line, its button and Save chart, then the factor and
    // the median; the panes' splitter last.
    const QObjectList& kids = w.children();
    std::vector<QString> widgets;
    for (QObject* k : kids)
        if (k->isWidgetType() && !k->inherits("QDialog")) widgets.push_back(k->objectName());
    EXPECT_EQ(widgets, (std::vector<QString>{"checkBox1", "statusStrip1", "button1", "label1", "button2", "button3",
                                             "numericUpDown1", "label2", "comboBox1", "numericUpDown2", "splitter1"}));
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

TEST(Form1Start, TabGoesOpenListCheckBoxChange) {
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
    // Save chart... too while no chart is shown.
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
}

// SEG-Y files first; every file one choice away.
TEST(Form1Start, OpenDialogTakesSeveralFilesOfAnyTypeAndShowsItsName) {
    Form1 w;
    auto* dialog = Child<QFileDialog>(w, "openFileDialog1");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"SEG-Y files (*.sgy *.segy *.seg)", "All files (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "SEG-Y files (*.sgy *.segy *.seg)");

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

// Ctrl+O opens, wherever the focus is in the window.
TEST(Form1Start, ControlOOpens) {
    Form1 w;
    int dialogs = 0;
    w.SetOpenDialogHook([&](std::vector<std::string>&) { return ++dialogs, false; });
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(Child<QListWidget>(w, "listBox1"), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 1);
    QTest::keyClick(Child<QCheckBox>(w, "checkBox1"), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs, 2);
    QTest::keyClick(Child<QListWidget>(w, "listBox1"), Qt::Key_O); // O alone is no shortcut
    EXPECT_EQ(dialogs, 2);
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
    // A failed file wrote nothing: its entry names no output that is not there.
    EXPECT_EQ(list->item(1)->text(), "/data/notes.txt  [failed: not a SEG-Y file]");
    EXPECT_EQ(list->item(2)->text(), "/data/a.sgy  [failed: read error at trace 7]");
    EXPECT_EQ(list->item(3)->text(), "/data/empty.sgy  [failed: no traces]");
    EXPECT_EQ(list->item(4)->text(), "/data/cut.sgy  \u2192  cut_cln.sgy  [0 of 9 traces zeroed]"
                                     "  [warning: the file ends inside trace 10; its 100 bytes are not in the output]"
                                     "  [note: 1 extended text block copied]");
    EXPECT_NE(list->item(1)->foreground(), list->item(0)->foreground());
    EXPECT_NE(list->item(4)->foreground(), list->item(0)->foreground()); // warned
}

// With no file's chart shown there is nothing to save: Save chart... (the
// button and the chart's menu) is disabled; asked all the same, it opens no
// dialog, writes no file and the status line says why. A chart shown
// enables it, a file without one disables it again.
TEST(Form1FrontEnd, AnEmptyChartIsNotSaved) {
    Form1 w;
    int dialogs = 0;
    w.SetSaveDialogHook([&](QString&) {
        ++dialogs;
        return true;
    });
    auto* save = Child<QPushButton>(w, "button3");
    auto* chart = Child<PeakChart>(w, "tChart1");
    ASSERT_EQ(chart->actions().size(), 1);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(chart->actions().front()->isEnabled());
    save->click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(StatusText(w), "toolStripStatusLabel1");
    w.button3_Click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(StatusText(w), "no chart to save: select a cleaned file first");

    PlanRequest request;
    request.inputs = {"/data/a.sgy", "/data/b.sgy"};
    for (const PlannedFile& f : MakePlan(request).files) w.AddFile(f);
    w.ReplaceChartPoints(PeakStore::Of({5, 1, 9}));
    w.SetChartThreshold(500);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(chart->actions().front()->isEnabled());
    Child<QListWidget>(w, "listBox1")->setCurrentRow(1); // b.sgy: not cleaned, no chart
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(chart->actions().front()->isEnabled());
    const QString path = QDir::temp().filePath(QStringLiteral("sondrel-empty-chart-%1.png").arg(::getpid()));
    QString error;
    EXPECT_FALSE(w.SaveChart(path, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// The panes share the window on splitters: at its smallest every control
// shows, each pane at least its least height (the entry four lines, so a
// second warning stays in sight); enlarged, the panes take the room, the
// chart and the section most of it; it cannot be made smaller than that.
TEST(Form1FrontEnd, TheControlsFollowTheWindowsSize) {
    Form1 w;
    const sondrel::FormGeometry g = sondrel::ScaledGeometry(sondrel::CharacterCell(w.font()));
    const QSize smallest = w.minimumSize();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const char* panes[] = {"listBox1", "textBox1", "tChart1", "sectionView1"};
    const char* everything[] = {"button1", "checkBox1", "numericUpDown1", "comboBox1",   "numericUpDown2",
                                "button3", "label1",    "button2",        "listBox1",    "button4",
                                "button5", "textBox1",  "tChart1",        "sectionView1"};
    w.resize(smallest);
    QTest::qWait(10);
    EXPECT_EQ(w.size(), smallest);
    const int saveMargin = w.width() - Child<QWidget>(w, "button3")->geometry().right();
    const int statusTop = Child<QWidget>(w, "statusStrip1")->y();
    for (const char* name : everything) {
        const QWidget* c = Child<QWidget>(w, name);
        EXPECT_TRUE(c->isVisible()) << name;
        EXPECT_TRUE(QRect(0, 0, w.width(), statusTop).contains(InForm(w, c))) << name;
    }
    EXPECT_GE(Child<QWidget>(w, "textBox1")->height(), g.entryLeast);
    EXPECT_GE(Child<QWidget>(w, "textBox1")->height(), 4 * QFontMetrics(w.font()).lineSpacing());
    EXPECT_GE(Child<QWidget>(w, "tChart1")->height(), g.chartLeast);
    EXPECT_GE(Child<QWidget>(w, "sectionView1")->height(), g.sectionLeast);
    const QRect chart = InForm(w, Child<QWidget>(w, "tChart1"));
    const QRect section = InForm(w, Child<QWidget>(w, "sectionView1"));

    w.resize(smallest + QSize(400, 300));
    QTest::qWait(10);
    EXPECT_EQ(Child<QWidget>(w, "tChart1")->width(), chart.width() + 400);
    EXPECT_EQ(Child<QWidget>(w, "sectionView1")->width(), section.width() + 400);
    EXPECT_GT(Child<QWidget>(w, "tChart1")->height() + Child<QWidget>(w, "sectionView1")->height(),
              chart.height() + section.height() + 200);
    EXPECT_EQ(w.width() - Child<QWidget>(w, "button3")->geometry().right(), saveMargin);
    EXPECT_EQ(Child<QWidget>(w, "statusStrip1")->geometry().bottom(), w.height() - 1);
    for (int k = 0; k + 1 < 4; ++k)
        EXPECT_LT(InForm(w, Child<QWidget>(w, panes[k])).bottom(), InForm(w, Child<QWidget>(w, panes[k + 1])).top());
    EXPECT_LT(InForm(w, Child<QWidget>(w, "sectionView1")).bottom(), Child<QWidget>(w, "statusStrip1")->y());

    w.resize(smallest - QSize(200, 200));
    QTest::qWait(10);
    EXPECT_EQ(w.size(), smallest);
}

// As it opens on a 1366 x 768 screen (a panel of 28 pixels, the frame's
// title bar and borders): every pane shows, the section below the chart, and
// the window fits on the screen.
TEST(Form1FrontEnd, OpensShowingTheSectionBelowTheChart) {
    Form1 w;
    const sondrel::FormGeometry g = sondrel::ScaledGeometry(sondrel::CharacterCell(w.font()));
    const QSize opens = sondrel::OpeningSize(g, QSize(1366, 740), QSize(16, 48));
    EXPECT_LE(opens.height() + 48, 768 - 28);
    w.resize(opens);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect chart = InForm(w, Child<QWidget>(w, "tChart1"));
    const QRect section = InForm(w, Child<QWidget>(w, "sectionView1"));
    EXPECT_LT(chart.bottom(), section.top());
    EXPECT_GE(section.height(), g.sectionLeast);
    EXPECT_GE(chart.height(), g.chartLeast);
    EXPECT_LT(section.bottom(), Child<QWidget>(w, "statusStrip1")->y());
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
    const char* names[] = {"button1",  "checkBox1", "label1",  "button2",      "listBox1",
                           "textBox1", "button3",   "tChart1", "sectionView1", "statusStrip1"};
    for (const char* name : names) {
        const QWidget* c = Child<QWidget>(w, name);
        EXPECT_TRUE(client.contains(InForm(w, c))) << name;
    }
    auto* check = Child<QCheckBox>(w, "checkBox1");
    EXPECT_GE(check->width(), check->sizeHint().width());
    EXPECT_LT(Child<QWidget>(w, "button1")->geometry().bottom(), Child<QWidget>(w, "label1")->y());
    EXPECT_LT(Child<QWidget>(w, "button3")->geometry().bottom(), Child<QWidget>(w, "button2")->y());
    const auto at = [&](const char* name) { return InForm(w, Child<QWidget>(w, name)); };
    EXPECT_LT(at("label1").bottom(), at("listBox1").y());
    EXPECT_LT(at("button2").bottom(), at("listBox1").y());
    EXPECT_LT(at("listBox1").bottom(), at("textBox1").y());
    EXPECT_LT(at("textBox1").bottom(), at("tChart1").y());
    EXPECT_LT(at("tChart1").bottom(), at("sectionView1").y());
    EXPECT_LT(at("sectionView1").bottom(), at("statusStrip1").y());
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
