// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Form1.h"

#include <QAction>
#include <QActionGroup>
#include <QChart>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QString>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "chart/ChartPicture.h"
#include "chart/PeakChart.h"
#include "window/FactorBox.h"
#include "window/FormLayout.h"
#include "window/SectionPane.h"
#include "window/StatusLabel.h"

namespace sondrel {

namespace {

struct RunCounts {
    int cleaned = 0, warned = 0, failed = 0;
};

// Paths and texts from the run are 8-bit strings in the system's encoding.
QString FromLocal(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }

const QColor failedEntryColour(160, 0, 0);
const QColor warnedEntryColour(150, 90, 0);

// The icon of the desktop entry, rendered from its SVG at build time into
// the resources, so the window has it from the build tree and needs no SVG
// plugin.
QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sondrel-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The folder the process runs in, absolute: where outputs go unless the
// user chooses otherwise.
std::string CurrentFolder() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
}

QString FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return FromLocal(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The chart's title before the file's figures are known: its name alone,
// marked up as ChartTitle's is.
QString NameTitle(const std::string& path) {
    return QStringLiteral("<span>") + FileName(path).toHtmlEscaped() + QStringLiteral("</span>");
}

// The rule a file is (or would be) cleaned by, as its entry says it.
QString RuleText(const CleaningOptions& o) {
    const QString factor = QString::number(o.thresholdFactor, 'g', 10);
    return o.runningMedian == 0
               ? QStringLiteral("factor %1 \u00d7 the whole-file median").arg(factor)
               : QStringLiteral("factor %1 \u00d7 the running median of %2 traces").arg(factor).arg(o.runningMedian);
}

// What the status line says once a run is over.
QString DoneText(const RunCounts& c) {
    QString text = QStringLiteral("done: %1 %2 cleaned").arg(c.cleaned).arg(c.cleaned == 1 ? "file" : "files");
    if (c.warned > 0) text += QStringLiteral(" (%1 with a warning)").arg(c.warned);
    return text + QStringLiteral(", %1 failed").arg(c.failed);
}

bool SameRule(const CleaningOptions& a, const CleaningOptions& b) {
    return a.thresholdFactor == b.thresholdFactor && a.runningMedian == b.runningMedian;
}

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent), startFolder(CurrentFolder()) {
    outputFolder = startFolder;
    InitializeComponent();
}

Form1::~Form1() { StopReading(); }

QString Form1::ReadoutText() const { return label3->isVisible() || !label3->isHidden() ? label3->text() : QString(); }

void Form1::PointAt(long trace, QPoint at) {
    const int row = listBox1->currentRow();
    if (trace < 0 || row < 0 || static_cast<size_t>(row) >= entries.size()) {
        label3->hide();
        return;
    }
    const FileEntry& entry = entries[static_cast<size_t>(row)];
    if (facts == nullptr || facts->Path() != entry.input) {
        facts = std::make_unique<TraceFactsReader>();
        facts->Open(entry.input);
    }
    TraceFacts f;
    QString text;
    if (!facts->Read(trace, f)) {
        text = QStringLiteral("trace %1 (index %2): %3").arg(trace + 1).arg(trace).arg(FromLocal(facts->Error()));
    } else {
        // The peak the run measured, where the window still holds them.
        const double peak = heldRow == row && heldPeaks != nullptr && static_cast<size_t>(trace) < heldPeaks->size()
                                ? (*heldPeaks)[static_cast<size_t>(trace)]
                                : f.peak;
        const PeakSeries& shown = tChart1->Shown();
        QString threshold = QStringLiteral("none");
        const bool followsLine = shownRule && shownRule->runningMedian > 0;
        if (followsLine && heldRow == row && heldPeaks != nullptr && static_cast<size_t>(trace) < heldPeaks->size()) {
            // The trace's own window, from the peaks the window holds.
            const double t = ThresholdAround(*heldPeaks, static_cast<size_t>(trace), *shownRule);
            if (!std::isnan(t)) threshold = QString::number(t, 'g', 6);
        } else if (const std::optional<double> t =
                       followsLine && shown.traces > 0
                           ? windowThreshold.At(*facts, static_cast<size_t>(trace), static_cast<size_t>(shown.traces),
                                                *shownRule)
                           : std::nullopt) {
            // The peaks of the trace's window read again from the file.
            if (!std::isnan(*t)) threshold = QString::number(*t, 'g', 6);
        } else if (!shown.thresholdCurve.empty()) {
            // A window too wide to read at once: the run of traces the curve
            // keeps as one, its lowest and highest.
            auto it = std::upper_bound(shown.thresholdCurve.begin(), shown.thresholdCurve.end(), double(trace),
                                       [](double t, const PeakSeries::ThresholdSpan& s) { return t < s.trace; });
            if (it != shown.thresholdCurve.begin()) {
                --it;
                threshold = it->low == it->high
                                ? QString::number(it->low, 'g', 6)
                                : QStringLiteral("%1 to %2").arg(it->low, 0, 'g', 6).arg(it->high, 0, 'g', 6);
            }
        } else if (std::isfinite(shown.threshold)) {
            threshold = QString::number(shown.threshold, 'g', 6);
        }
        text =
            QStringLiteral(
                "trace %1 (index %2)\nFFID %3, channel %4\nsource X %5, Y %6 (scalar %7)\npeak %8, threshold %9")
                .arg(trace + 1)
                .arg(trace)
                .arg(f.fieldRecord)
                .arg(f.channel)
                .arg(f.sourceX, 0, 'f', f.scalar < 0 ? static_cast<int>(std::ceil(std::log10(-double(f.scalar)))) : 0)
                .arg(f.sourceY, 0, 'f', f.scalar < 0 ? static_cast<int>(std::ceil(std::log10(-double(f.scalar)))) : 0)
                .arg(f.scalar)
                .arg(peak, 0, 'g', 6)
                .arg(threshold);
    }
    label3->setText(text);
    label3->adjustSize();
    // Beside the pointer, kept inside the chart.
    QPoint place = at + QPoint(14, 14);
    if (place.x() + label3->width() > tChart1->width()) place.setX(at.x() - 14 - label3->width());
    if (place.y() + label3->height() > tChart1->height()) place.setY(at.y() - 14 - label3->height());
    label3->move(std::max(0, place.x()), std::max(0, place.y()));
    label3->show();
    label3->raise();
}

void Form1::CentreOn(long trace) {
    const double width = tChart1->Zoomed() ? tChart1->LastShown() - tChart1->FirstShown() : 100.0;
    tChart1->SetTraceRange(trace - width / 2.0, trace + width / 2.0);
    sectionView1->SetTraceRange(tChart1->FirstShown(), tChart1->LastShown());
}

void Form1::ShowSection(int row) {
    if (row < 0 || static_cast<size_t>(row) >= entries.size()) {
        sectionView1->Clear(QStringLiteral("Select a file to see its section"));
        return;
    }
    const FileEntry& entry = entries[static_cast<size_t>(row)];
    if (!entry.cleaned) {
        // Its input as it is; nothing zeroed yet.
        sectionView1->ShowFile(entry.input, std::string(), {});
        return;
    }
    std::vector<int64_t> zeroed;
    zeroed.reserve(entry.chart.zeroed.size());
    for (const PeakPoint& p : entry.chart.zeroed) zeroed.push_back(static_cast<int64_t>(p.trace));
    // "After" is the output as written, where there is one (not in a dry run).
    std::error_code ec;
    const bool written = !entry.output.empty() && std::filesystem::is_regular_file(entry.output, ec);
    sectionView1->ShowFile(entry.input, written ? entry.output : std::string(), std::move(zeroed));
}

void Form1::InitializeComponent() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kelvane"));
    setWindowIcon(ApplicationIcon());

    // Created in the order the controls stack, bottom first.
    checkBox1 = new QCheckBox(QStringLiteral("Fix Parasound Navigation"), this);
    checkBox1->setObjectName(QStringLiteral("checkBox1"));
    checkBox1->setChecked(true);

    listBox1 = new QListWidget(this);
    listBox1->setObjectName(QStringLiteral("listBox1"));
    // Several files may be selected, for Clean again; the chart and the
    // entry are the current one's.
    listBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    statusStrip1 = new QStatusBar(this);
    statusStrip1->setObjectName(QStringLiteral("statusStrip1"));
    statusStrip1->setSizeGripEnabled(false);
    toolStripStatusLabel1 = new StatusLabel(QStringLiteral("toolStripStatusLabel1"), statusStrip1);
    toolStripStatusLabel1->setObjectName(QStringLiteral("toolStripStatusLabel1"));
    statusStrip1->addWidget(toolStripStatusLabel1, 1);

    button1 = new QPushButton(QStringLiteral("Open"), this);
    button1->setObjectName(QStringLiteral("button1"));
    button1->setAutoDefault(false);

    tChart1 = new PeakChart(this);
    tChart1->setObjectName(QStringLiteral("tChart1"));
    // Nothing on the chart answers the keyboard, so it takes no focus; the
    // others take it in the order Open, list, check box.
    tChart1->setFocusPolicy(Qt::NoFocus);

    openFileDialog1 = new QFileDialog(this);
    openFileDialog1->setObjectName(QStringLiteral("openFileDialog1"));
    openFileDialog1->setFileMode(QFileDialog::ExistingFiles); // several files
    // SEG-Y files first; every file stays one choice away.
    openFileDialog1->setNameFilters(
        {QStringLiteral("SEG-Y files (*.sgy *.segy *.seg)"), QStringLiteral("All files (*)")});
    openFileDialog1->selectFile(QStringLiteral("openFileDialog1"));

    // Where the outputs go, above the list: one line, and Change... for the
    // session's choice.
    label1 = new StatusLabel(this);
    label1->setObjectName(QStringLiteral("label1"));
    button2 = new QPushButton(QStringLiteral("Change..."), this);
    button2->setObjectName(QStringLiteral("button2"));
    button2->setAutoDefault(false);
    contextMenuStrip1 = new QMenu(button2);
    contextMenuStrip1->setObjectName(QStringLiteral("contextMenuStrip1"));
    startFolderItem = contextMenuStrip1->addAction(QStringLiteral("The folder Sondrel was started in"));
    anotherFolderItem = contextMenuStrip1->addAction(QStringLiteral("Another folder..."));
    besideInputItem = contextMenuStrip1->addAction(QStringLiteral("Beside each input"));
    // One of the three, ticked: the choice that stands.
    auto* places = new QActionGroup(contextMenuStrip1);
    for (QAction* a : {startFolderItem, anotherFolderItem, besideInputItem}) {
        a->setCheckable(true);
        places->addAction(a);
    }
    button2->setMenu(contextMenuStrip1);
    folderBrowserDialog1 = new QFileDialog(this);
    folderBrowserDialog1->setObjectName(QStringLiteral("folderBrowserDialog1"));
    folderBrowserDialog1->setFileMode(QFileDialog::Directory);
    folderBrowserDialog1->setOption(QFileDialog::ShowDirsOnly, true);
    folderBrowserDialog1->setWindowTitle(QStringLiteral("Output folder"));

    // The selected file's entry whole, under the list: the list cuts
    // entries at its edge, and a warning is worth reading to its end.
    textBox1 = new QPlainTextEdit(this);
    textBox1->setObjectName(QStringLiteral("textBox1"));
    textBox1->setReadOnly(true);
    textBox1->setFrameShape(QFrame::NoFrame);
    textBox1->setBackgroundVisible(false);
    textBox1->viewport()->setAutoFillBackground(false);
    textBox1->setFocusPolicy(Qt::ClickFocus);
    textBox1->setTextInteractionFlags(Qt::TextSelectableByMouse);

    button3 = new QPushButton(QStringLiteral("Save chart..."), this);
    button3->setObjectName(QStringLiteral("button3"));
    button3->setAutoDefault(false);
    saveFileDialog1 = new QFileDialog(this);
    saveFileDialog1->setObjectName(QStringLiteral("saveFileDialog1"));
    saveFileDialog1->setAcceptMode(QFileDialog::AcceptSave);
    saveFileDialog1->setNameFilters({QStringLiteral("PNG picture (*.png)"), QStringLiteral("SVG picture (*.svg)")});
    saveFileDialog1->setDefaultSuffix(QStringLiteral("png"));
    saveFileDialog1->setWindowTitle(QStringLiteral("Save chart"));
    // The readout follows the pointer over the chart.
    label3 = new QLabel(tChart1);
    label3->setObjectName(QStringLiteral("label3"));
    label3->setTextFormat(Qt::PlainText);
    label3->setAutoFillBackground(true);
    label3->setFrameShape(QFrame::Box);
    label3->setMargin(3);
    label3->setAttribute(Qt::WA_TransparentForMouseEvents);
    label3->hide();
    // The chart saves from its own menu too; both only while a chart shows.
    saveItem = new QAction(QStringLiteral("Save chart..."), tChart1);
    tChart1->addAction(saveItem);
    tChart1->setContextMenuPolicy(Qt::ActionsContextMenu);

    // How the run decides what to zero: "100 x [whole-file median]", or
    // "[running median] [51]" over that many traces.
    numericUpDown1 = new FactorBox(this);
    numericUpDown1->setObjectName(QStringLiteral("numericUpDown1"));
    numericUpDown1->setDecimals(2);
    numericUpDown1->setRange(0.01, 1e6);
    numericUpDown1->setValue(100.0);
    numericUpDown1->setKeyboardTracking(false); // a preview when the number is typed, not at each digit
    numericUpDown1->setToolTip(
        QStringLiteral("A trace is zeroed when its peak is more than this many times the median"));
    label2 = new QLabel(QStringLiteral("\u00d7"), this);
    label2->setObjectName(QStringLiteral("label2"));
    label2->setAlignment(Qt::AlignCenter);
    comboBox1 = new QComboBox(this);
    comboBox1->setObjectName(QStringLiteral("comboBox1"));
    comboBox1->addItem(QStringLiteral("whole-file median"));
    comboBox1->addItem(QStringLiteral("running median"));
    comboBox1->setToolTip(QStringLiteral(
        "The median the factor multiplies: of the whole file's peaks, or of the peaks of the N traces centred on "
        "each trace, a threshold that follows the line (shot gathers, gain that changes along the line)"));
    numericUpDown2 = new QSpinBox(this);
    numericUpDown2->setObjectName(QStringLiteral("numericUpDown2"));
    numericUpDown2->setRange(5, 999999);
    numericUpDown2->setSingleStep(2);
    numericUpDown2->setValue(51);
    numericUpDown2->setKeyboardTracking(false);
    numericUpDown2->setEnabled(false);
    numericUpDown2->setToolTip(QStringLiteral(
        "N, the traces of the running median's window (odd, at least 5): k spike traces in a row need N of at least "
        "2k + 1; keep it shorter than a gather"));

    button4 = new QPushButton(QStringLiteral("Clean again"), this);
    button4->setObjectName(QStringLiteral("button4"));
    button4->setAutoDefault(false);
    button4->setEnabled(false);
    button4->setToolTip(QStringLiteral("Clean the selected files again with the factor and median as they stand"));

    // The panes under the controls, on splitters the user can drag: the
    // files (the list, and the session table beside it on a tab), the
    // selected file's entry, its peaks chart and its section.
    splitter1 = new QSplitter(Qt::Vertical, this);
    splitter1->setObjectName(QStringLiteral("splitter1"));
    splitter1->setChildrenCollapsible(false);
    auto* filesPane = new QWidget(splitter1);
    filesPane->setObjectName(QStringLiteral("filesPane"));
    tabWidget1 = new QTabWidget(filesPane);
    tabWidget1->setObjectName(QStringLiteral("tabWidget1"));
    tabWidget1->tabBar()->setFocusPolicy(Qt::NoFocus);
    tabWidget1->setDocumentMode(true);
    listBox1->setParent(nullptr);
    tabWidget1->addTab(listBox1, QStringLiteral("Files"));
    tableWidget1 = new QTableWidget(0, static_cast<int>(kSessionColumns.size()), tabWidget1);
    tableWidget1->setObjectName(QStringLiteral("tableWidget1"));
    QStringList headers;
    for (const char* c : kSessionColumns) headers << QString::fromLatin1(c);
    headers[5] = QStringLiteral("share %"); // shown as a percentage; the CSV holds the fraction
    tableWidget1->setHorizontalHeaderLabels(headers);
    tableWidget1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget1->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget1->verticalHeader()->hide();
    tableWidget1->horizontalHeader()->setStretchLastSection(true);
    tableWidget1->setSortingEnabled(true);
    tabWidget1->addTab(tableWidget1, QStringLiteral("Session table"));
    button4->setParent(filesPane);
    button5 = new QPushButton(QStringLiteral("Save table..."), filesPane);
    button5->setObjectName(QStringLiteral("button5"));
    button5->setAutoDefault(false);
    button5->setEnabled(false);
    button5->setToolTip(QStringLiteral("Save the session table, a row per file, as CSV"));
    auto* filesRow = new QHBoxLayout(filesPane);
    filesRow->setContentsMargins(0, 0, 0, 0);
    filesRow->addWidget(tabWidget1, 1);
    auto* filesButtons = new QVBoxLayout;
    filesButtons->addWidget(button4);
    filesButtons->addWidget(button5);
    filesButtons->addStretch(1);
    filesRow->addLayout(filesButtons);
    textBox1->setParent(splitter1);
    splitter1->addWidget(textBox1);
    tChart1->setParent(splitter1);
    splitter1->addWidget(tChart1);
    sectionView1 = new SectionPane(splitter1);
    sectionView1->setObjectName(QStringLiteral("sectionView1"));
    splitter1->addWidget(sectionView1);
    splitter1->setStretchFactor(0, 1);
    splitter1->setStretchFactor(1, 0);
    splitter1->setStretchFactor(2, 2);
    splitter1->setStretchFactor(3, 3);
    saveTableDialog1 = new QFileDialog(this);
    saveTableDialog1->setObjectName(QStringLiteral("saveTableDialog1"));
    saveTableDialog1->setAcceptMode(QFileDialog::AcceptSave);
    saveTableDialog1->setNameFilters({QStringLiteral("CSV table (*.csv)")});
    saveTableDialog1->setDefaultSuffix(QStringLiteral("csv"));
    saveTableDialog1->setWindowTitle(QStringLiteral("Save session table"));

    // The others take the focus in the order Open, list, check box, ...
    QWidget::setTabOrder(button1, listBox1);
    QWidget::setTabOrder(listBox1, checkBox1);
    QWidget::setTabOrder(checkBox1, numericUpDown1);
    QWidget::setTabOrder(numericUpDown1, comboBox1);
    QWidget::setTabOrder(comboBox1, numericUpDown2);
    QWidget::setTabOrder(numericUpDown2, button2);
    QWidget::setTabOrder(button2, button3);
    QWidget::setTabOrder(button3, button4);
    QWidget::setTabOrder(button4, button5);

    ApplyLayout();
    ShowOutputPlace();

    connect(button1, &QPushButton::clicked, this, &Form1::button1_Click);
    // Ctrl+O opens, as in every other program.
    auto* openItem = new QAction(QStringLiteral("Open"), this);
    openItem->setShortcut(QKeySequence::Open);
    openItem->setShortcutContext(Qt::WindowShortcut);
    addAction(openItem);
    connect(openItem, &QAction::triggered, this, &Form1::button1_Click);
    EnableSaveChart();
    connect(button3, &QPushButton::clicked, this, &Form1::button3_Click);
    connect(saveItem, &QAction::triggered, this, &Form1::button3_Click);
    connect(startFolderItem, &QAction::triggered, this, &Form1::ChooseStartFolder);
    connect(anotherFolderItem, &QAction::triggered, this, &Form1::ChooseAnotherFolder);
    connect(besideInputItem, &QAction::triggered, this, &Form1::ChooseBesideEachInput);
    connect(listBox1, &QListWidget::currentRowChanged, this, &Form1::ShowEntry);
    connect(tChart1, &PeakChart::PointerAt, this, &Form1::PointAt);
    connect(tChart1, &PeakChart::ZeroedClicked, this, &Form1::CentreOn);
    // The chart and the section show the same traces: zooming or panning
    // one moves the other.
    connect(tChart1, &PeakChart::TraceRangeChanged, sectionView1, &SectionPane::SetTraceRange);
    connect(sectionView1, &SectionPane::TraceRangeChanged, tChart1, &PeakChart::SetTraceRange);
    connect(listBox1, &QListWidget::itemSelectionChanged, this, &Form1::EnableCleanAgain);
    connect(button4, &QPushButton::clicked, this, &Form1::button4_Click);
    connect(button5, &QPushButton::clicked, this, &Form1::button5_Click);
    connect(numericUpDown1, &QDoubleSpinBox::valueChanged, this, &Form1::SettingsChanged);
    connect(comboBox1, &QComboBox::currentIndexChanged, this, &Form1::SettingsChanged);
    connect(numericUpDown2, &QSpinBox::valueChanged, this, &Form1::SettingsChanged);
}

void Form1::ApplyLayout() {
    // The layout for the font is the window's smallest size; it opens
    // larger where the screen has room, and a larger window stretches it.
    const FormGeometry g = ScaledGeometry(CharacterCell(font()));
    setMinimumSize(g.client);
    const QScreen* shown = screen();
    // The title bar and borders, before the window has any to measure.
    const QSize frame(16, 48);
    resize(shown != nullptr ? OpeningSize(g, shown->availableGeometry().size(), frame) : g.client);
    PlaceControls();
    splitter1->setSizes({g.filesOpening, g.entryOpening, g.chartOpening,
                         std::max(g.sectionLeast, splitter1->height() - g.filesOpening - g.entryOpening -
                                                      g.chartOpening - 3 * g.handle)});
}

void Form1::PlaceControls() {
    const FormGeometry g = Stretched(ScaledGeometry(CharacterCell(font())), size());
    button1->setGeometry(g.button);
    button3->setGeometry(g.saveButton);
    label1->setGeometry(g.outputLine);
    button2->setGeometry(g.changeButton);
    numericUpDown1->setGeometry(g.factorBox);
    label2->setGeometry(g.timesLabel);
    comboBox1->setGeometry(g.medianBox);
    numericUpDown2->setGeometry(g.windowBox);
    // Each pane keeps its least height, so the splitters cannot squeeze one
    // out of sight.
    splitter1->widget(0)->setMinimumHeight(g.filesLeast);
    textBox1->setMinimumHeight(g.entryLeast);
    tChart1->setMinimumHeight(g.chartLeast);
    sectionView1->setMinimumHeight(g.sectionLeast);
    splitter1->setHandleWidth(g.handle);
    // The panes end above the status bar, however tall it wants to be.
    const int gap = g.statusBar.top() - g.panes.bottom() - 1;
    const int barTop = height() - std::max(g.statusBar.height(), statusStrip1->sizeHint().height());
    QRect panes = g.panes;
    panes.setBottom(std::min(panes.bottom(), barTop - gap - 1));
    splitter1->setGeometry(panes);
    // The check box sizes itself to its text.
    checkBox1->setGeometry(QRect(g.checkBox.topLeft(), checkBox1->sizeHint()));
    // The status bar is docked to the bottom edge, the full width, at least
    // as tall as it wants to be.
    const int barHeight = std::max(g.statusBar.height(), statusStrip1->sizeHint().height());
    statusStrip1->setGeometry(QRect(0, height() - barHeight, width(), barHeight));
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceControls();
}

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyLayout();
}

void Form1::SetOpenDialogHook(OpenDialogHook hook) { openDialogHook = std::move(hook); }

void Form1::SetFolderDialogHook(FolderDialogHook hook) { folderDialogHook = std::move(hook); }

void Form1::SetSaveDialogHook(SaveDialogHook hook) { saveDialogHook = std::move(hook); }

void Form1::SetTableDialogHook(SaveDialogHook hook) { tableDialogHook = std::move(hook); }

std::vector<SessionRow> Form1::SessionRows() const {
    std::vector<SessionRow> rows;
    for (const FileEntry& e : entries)
        if (e.session) rows.push_back(*e.session);
    return rows;
}

void Form1::RefreshSessionTable() {
    const std::vector<SessionRow> rows = SessionRows();
    tableWidget1->setSortingEnabled(false);
    tableWidget1->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const SessionRow& row = rows[static_cast<size_t>(r)];
        const auto cells = SessionCells(row);
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            auto* item = new QTableWidgetItem;
            // Numbers as numbers, so that a column sorts by value.
            const bool number = c >= 3 && c <= 7 && row.hasFigures;
            if (!number) {
                item->setText(FromLocal(cells[static_cast<size_t>(c)]));
            } else if (c == 5) {
                item->setData(Qt::DisplayRole, ZeroedShare(row) * 100.0);
            } else {
                item->setData(Qt::DisplayRole, QString::fromStdString(cells[static_cast<size_t>(c)]).toDouble());
            }
            if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setToolTip(item->text());
            tableWidget1->setItem(r, c, item);
        }
    }
    tableWidget1->setSortingEnabled(true);
    button5->setEnabled(!rows.empty());
}

void Form1::button5_Click() {
    QString path = QDir(FromLocal(besideInput ? startFolder : outputFolder)).filePath(QStringLiteral("session.csv"));
    bool confirmed = false;
    if (tableDialogHook) {
        confirmed = tableDialogHook(path);
    } else {
        saveTableDialog1->selectFile(path);
        if (saveTableDialog1->exec() == QDialog::Accepted && !saveTableDialog1->selectedFiles().isEmpty()) {
            path = saveTableDialog1->selectedFiles().front();
            confirmed = true;
        }
    }
    if (!confirmed) return;
    QString error;
    if (SaveSessionTable(path, error)) {
        toolStripStatusLabel1->setText(QStringLiteral("session table saved as %1").arg(path));
    } else {
        toolStripStatusLabel1->setText(QStringLiteral("session table not saved: %1: %2").arg(path, error));
    }
}

bool Form1::SaveSessionTable(const QString& path, QString& error) {
    const std::vector<SessionRow> rows = SessionRows();
    const std::string csv = SessionCsv(rows);
    // Under its name only once whole: an earlier file there stays until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void Form1::button1_Click() {
    if (running) return;
    std::vector<std::string> paths;
    running = true; // a press while the dialog is up starts nothing
    const bool chosen = ShowOpenDialog(paths);
    running = false;
    if (chosen) Run(std::move(paths), {});
}

void Form1::button4_Click() {
    if (running) return;
    std::vector<int> rows;
    for (const QListWidgetItem* item : listBox1->selectedItems()) rows.push_back(listBox1->row(item));
    std::sort(rows.begin(), rows.end());
    if (rows.empty()) return;
    std::vector<std::string> paths;
    for (int row : rows) paths.push_back(entries[static_cast<size_t>(row)].input);
    Run(std::move(paths), rows);
}

void Form1::Run(std::vector<std::string> paths, const std::vector<int>& rows) {
    if (running) return;
    running = true;
    shownRule.reset(); // the chart now follows the run
    stopping = false;
    runEntries.clear();
    // The run keeps the output place it starts with.
    button2->setEnabled(false);
    EnableCleanAgain();
    struct RunEnd {
        Form1& form;
        ~RunEnd() {
            form.running = false;
            form.runFile = nullptr;
            form.runEntries.clear();
            form.button2->setEnabled(true);
            form.EnableCleanAgain();
            form.UpdatePreview();
            form.ShowSection(form.listBox1->currentRow());
        }
    } runEnd{*this};

    // The plan and the options are taken once, when the run starts: every
    // file of it goes where the window said then and is written with the
    // box, the factor and the median as they were then (a box unticked
    // halfway would write a file half repaired).
    PlanRequest request;
    request.inputs = std::move(paths);
    request.outputFolder = outputFolder;
    request.besideInput = besideInput;
    const RunPlan plan = MakePlan(request);
    CleaningOptions options = EditSettings();
    options.navigationFix = checkBox1->isChecked();
    runOptions = options;
    for (size_t i = 0; i < plan.files.size(); ++i) {
        if (i < rows.size()) {
            Unsettle(rows[i], plan.files[i]);
        } else {
            AddFile(plan.files[i]);
        }
    }
    // Temporary files of an earlier, killed run where this one writes are
    // named (never removed) with the first file cleaned.
    std::vector<std::string> leftovers = LeftoversOfEarlierRuns(plan);

    RunCounts counts;
    bool stopped = false;
    for (const PlannedFile& f : plan.files) {
        runFile = &f;
        SuspendChart();
        FileResult r = CleanFile(f, options, *this);
        ResumeChart();
        if (r.status == FileStatus::Stopped) {
            stopped = true;
            break;
        }
        const int row = RunRow();
        if (r.status == FileStatus::Failed) {
            ++counts.failed;
            FileFailed(r);
        } else {
            ++counts.cleaned;
            if (std::any_of(r.summary.notes.begin(), r.summary.notes.end(),
                            [](const FileNote& n) { return n.severity == NoteSeverity::Warning; }))
                ++counts.warned;
            if (!leftovers.empty()) {
                std::string text =
                    "temporary files left by an earlier run that was killed (Sondrel removes only its own):";
                for (const std::string& left : leftovers) text.append(" ").append(left);
                r.summary.notes.push_back({FileNoteKind::Leftovers, NoteSeverity::Note, text});
                leftovers.clear();
            }
            FileCleaned(r.summary);
        }
        if (row != kNoRow) {
            entries[static_cast<size_t>(row)].session = SessionRowOf(r, options);
            // The entry says where the output is; a failed file has none.
            entries[static_cast<size_t>(row)].session->output = entries[static_cast<size_t>(row)].output;
            RefreshSessionTable();
        }
        if (stopping) {
            stopped = stopped || &f != &plan.files.back();
            break;
        }
    }
    // The last progress text would stay and read as if the run went on.
    if (!stopped) toolStripStatusLabel1->setText(DoneText(counts));
}

void Form1::ChooseStartFolder() {
    place = OutputPlace::StartFolder;
    besideInput = false;
    outputFolder = startFolder;
    ShowOutputPlace();
}

void Form1::ChooseOutputFolder(const std::string& folder) {
    place = OutputPlace::Folder;
    besideInput = false;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    outputFolder = ec ? folder : absolute.lexically_normal().string();
    if (outputFolder.size() > 1 && outputFolder.back() == '/') outputFolder.pop_back();
    ShowOutputPlace();
}

void Form1::ChooseBesideEachInput() {
    place = OutputPlace::BesideEachInput;
    besideInput = true;
    outputFolder.clear();
    ShowOutputPlace();
}

void Form1::ChooseAnotherFolder() {
    std::string folder;
    bool chosen = false;
    if (folderDialogHook) {
        chosen = folderDialogHook(folder);
    } else {
        folderBrowserDialog1->setDirectory(FromLocal(place == OutputPlace::Folder ? outputFolder : startFolder));
        if (folderBrowserDialog1->exec() == QDialog::Accepted && !folderBrowserDialog1->selectedFiles().isEmpty()) {
            folder = QFile::encodeName(folderBrowserDialog1->selectedFiles().front()).toStdString();
            chosen = true;
        }
    }
    if (chosen && !folder.empty()) {
        ChooseOutputFolder(folder);
    } else {
        ShowOutputPlace(); // the menu's tick back on the choice that stands
    }
}

void Form1::ShowOutputPlace() {
    QString text;
    switch (place) {
    case OutputPlace::StartFolder:
        text = QStringLiteral("Outputs go to: %1 (the folder Sondrel was started in)").arg(FromLocal(startFolder));
        break;
    case OutputPlace::Folder: text = QStringLiteral("Outputs go to: %1").arg(FromLocal(outputFolder)); break;
    case OutputPlace::BesideEachInput: text = QStringLiteral("Outputs go beside each input"); break;
    }
    label1->setText(text);
    label1->setToolTip(text);
    startFolderItem->setChecked(place == OutputPlace::StartFolder);
    anotherFolderItem->setChecked(place == OutputPlace::Folder);
    besideInputItem->setChecked(place == OutputPlace::BesideEachInput);
}

QString Form1::EntryHead(const FileEntry& entry) const {
    if (entry.output.empty()) return FromLocal(entry.input);
    return FromLocal(entry.input) + QStringLiteral("  \u2192  ") + FromLocal(entry.output);
}

Form1::FileEntry* Form1::EntryOf(QListWidgetItem* item) {
    const int row = item != nullptr ? listBox1->row(item) : kNoRow;
    if (row < 0 || static_cast<size_t>(row) >= entries.size()) return nullptr;
    return &entries[static_cast<size_t>(row)];
}

int Form1::RunRow() const { return runEntries.empty() ? kNoRow : listBox1->row(runEntries.front().second); }

void Form1::ShowEntry(int row) {
    if (row < 0 || static_cast<size_t>(row) >= entries.size()) {
        textBox1->clear();
        ShowSection(row);
        return;
    }
    const FileEntry& entry = entries[static_cast<size_t>(row)];
    textBox1->setPlainText(entry.details);
    // Another file is shown whole; the same one (its preview with other
    // settings, its result) keeps the traces the user zoomed to.
    if (row != chartRow) tChart1->ShowWholeLine();
    chartRow = row;
    label3->hide();
    // Not while a run reads and writes: the section would compete with it.
    if (!running) ShowSection(row);
    shownRule.reset();
    if (entry.cleaned) shownRule = entry.cleanedWith;
    if (entry.charted) {
        tChart1->SetSeries(entry.chart);
        tChart1->SetTitle(ChartTitle(FileName(entry.input), entry.chart));
    } else {
        tChart1->SetSeries(PeakSeries{});
        tChart1->SetTitle(NameTitle(entry.input));
    }
    EnableSaveChart();
    UpdatePreview();
}

CleaningOptions Form1::EditSettings() const {
    CleaningOptions o;
    o.thresholdFactor = numericUpDown1->value();
    // Integer samples are compared with the factor as a fraction: the one
    // the field shows (2.5 is 5/2), as the command line takes what is typed.
    if (const auto exact = ParseExactFactor(QString::number(o.thresholdFactor, 'g', 15).toStdString()))
        o.thresholdExact = *exact;
    o.runningMedian = comboBox1->currentIndex() == 1 ? static_cast<std::size_t>(numericUpDown2->value()) : 0;
    return o;
}

std::size_t Form1::HeldPeakBytes() const { return heldPeaks != nullptr ? heldPeaks->Bytes() : 0; }

void Form1::SettingsChanged() {
    // The window is odd: N traces centred on a trace. An even number typed
    // is taken as the next odd one.
    if (numericUpDown2->value() % 2 == 0) {
        numericUpDown2->setValue(numericUpDown2->value() + 1); // comes back here
        return;
    }
    numericUpDown2->setEnabled(comboBox1->currentIndex() == 1);
    // The file in work shows its run, not a preview.
    const int row = listBox1->currentRow();
    if (row == kNoRow || (running && row == RunRow())) return;
    ShowEntry(row);
}

void Form1::EnableCleanAgain() { button4->setEnabled(!running && !listBox1->selectedItems().isEmpty()); }

void Form1::UpdatePreview() {
    const int row = listBox1->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= entries.size()) return;
    const FileEntry& entry = entries[static_cast<size_t>(row)];
    // Only a cleaned file has figures to set a preview against.
    if (!entry.cleaned) return;
    const CleaningOptions settings = EditSettings();
    if (SameRule(settings, entry.cleanedWith)) return; // its own chart and entry stand
    if (heldRow == row && heldPeaks != nullptr) {
        ShowPreview(row, PreviewEdit(*heldPeaks, settings));
        return;
    }
    StartReading(row);
    textBox1->setPlainText(
        QStringLiteral("Preview with %1: reading the file's peaks again...\n").arg(RuleText(settings)) + entry.details);
}

void Form1::ShowPreview(int row, const EditPreview& p) {
    const FileEntry& entry = entries[static_cast<size_t>(row)];
    const CleaningOptions settings = EditSettings();
    shownRule = settings;
    tChart1->SetSeries(p.chart);
    tChart1->SetTitle(QStringLiteral("<span>Preview: </span>") + ChartTitle(FileName(entry.input), p.chart));
    EnableSaveChart();
    const QString now =
        QStringLiteral("cleaned with %1: %2 zeroed").arg(RuleText(entry.cleanedWith)).arg(entry.chart.zeroed.size());
    QString line =
        p.deadMajority && settings.runningMedian == 0
            ? QStringLiteral("Preview with %1: the median peak is 0, no trace would be zeroed (%2)")
                  .arg(RuleText(settings), now)
            : QStringLiteral("Preview with %1: %2 of %3 traces would be zeroed (%4); Clean again to write it")
                  .arg(RuleText(settings))
                  .arg(p.zeroed)
                  .arg(p.traces)
                  .arg(now);
    textBox1->setPlainText(line + QStringLiteral("\n") + entry.details);
}

void Form1::StartReading(int row) {
    if (readingRow == row) return;
    StopReading();
    readingRow = row;
    readingStop = false;
    const unsigned generation = readingGeneration;
    const std::string input = entries[static_cast<size_t>(row)].input;
    reader = std::thread([this, generation, row, input] {
        PeakReading reading = ReadPeaks(input, readingStop);
        QMetaObject::invokeMethod(
            this, [this, generation, row, reading = std::move(reading)] { PeaksRead(generation, row, reading); },
            Qt::QueuedConnection);
    });
}

void Form1::StopReading() {
    readingStop = true;
    if (reader.joinable()) reader.join();
    readingRow = kNoRow;
    ++readingGeneration; // what it still sends is let go
}

void Form1::PeaksRead(unsigned generation, int row, const PeakReading& reading) {
    if (generation != readingGeneration) return;
    if (reader.joinable()) reader.join(); // it has sent this, its last act
    readingRow = kNoRow;
    ++readingGeneration;
    if (reading.peaks != nullptr) {
        heldPeaks = reading.peaks;
        heldRow = row;
        if (listBox1->currentRow() == row && !(running && row == RunRow())) UpdatePreview();
        return;
    }
    if (listBox1->currentRow() != row || reading.error.empty()) return;
    const FileEntry& entry = entries[static_cast<size_t>(row)];
    textBox1->setPlainText(QStringLiteral("Preview with %1: the file's peaks could not be read again: %2\n")
                               .arg(RuleText(EditSettings()), FromLocal(reading.error)) +
                           entry.details);
}

void Form1::EnableSaveChart() {
    const bool shown = tChart1->Shown().traces > 0;
    button3->setEnabled(shown);
    saveItem->setEnabled(shown);
}

void Form1::button3_Click() {
    if (tChart1->Shown().traces == 0) {
        toolStripStatusLabel1->setText(QStringLiteral("no chart to save: select a cleaned file first"));
        return;
    }
    QString path;
    const QString stem =
        tChart1->Shown().traces > 0 && listBox1->currentRow() >= 0
            ? QFileInfo(FileName(entries[static_cast<size_t>(listBox1->currentRow())].input)).completeBaseName()
            : QStringLiteral("chart");
    const QString folder = FromLocal(besideInput ? startFolder : outputFolder);
    path = QDir(folder).filePath(stem + QStringLiteral("_peaks.png"));
    bool confirmed = false;
    if (saveDialogHook) {
        confirmed = saveDialogHook(path);
    } else {
        saveFileDialog1->selectFile(path);
        if (saveFileDialog1->exec() == QDialog::Accepted && !saveFileDialog1->selectedFiles().isEmpty()) {
            path = saveFileDialog1->selectedFiles().front();
            confirmed = true;
        }
    }
    if (!confirmed) return;
    QString error;
    if (SaveChart(path, error)) {
        toolStripStatusLabel1->setText(QStringLiteral("chart saved as %1").arg(path));
    } else {
        toolStripStatusLabel1->setText(QStringLiteral("chart not saved: %1: %2").arg(path, error));
    }
}

bool Form1::SaveChart(const QString& path, QString& error) {
    // An empty chart is no picture of anything: nothing is written.
    if (tChart1->Shown().traces == 0) {
        error = QStringLiteral("there is no chart to save: no file's peaks are shown");
        return false;
    }
    ChartPicture picture(tChart1->Shown(), tChart1->chart()->title());
    return SaveChartPicture(picture, path, error);
}

std::size_t Form1::KeptChartBytes() const {
    std::size_t bytes = 0;
    for (const FileEntry& e : entries) bytes += e.chart.Bytes();
    return bytes;
}

void Form1::OpenFiles(std::vector<std::string> paths) {
    QTimer::singleShot(0, this, [this, paths = std::move(paths)]() mutable {
        if (running) return;
        givenFiles = std::move(paths);
        button1_Click();
    });
}

bool Form1::ShowOpenDialog(std::vector<std::string>& paths) {
    if (givenFiles) {
        paths = std::move(*givenFiles);
        givenFiles.reset();
        return true;
    }
    if (openDialogHook) return openDialogHook(paths);
    if (openFileDialog1->exec() != QDialog::Accepted) return false;
    paths.clear();
    for (const QString& file : openFileDialog1->selectedFiles()) paths.push_back(QFile::encodeName(file).toStdString());
    return true;
}

void Form1::Unsettle(int row, const PlannedFile& file) {
    FileEntry& entry = entries[static_cast<size_t>(row)];
    entry.output = file.output.path;
    entry.details = EntryHead(entry);
    entry.charted = false;
    entry.cleaned = false;
    entry.chart = PeakSeries{};
    if (heldRow == row) {
        heldPeaks.reset();
        heldRow = kNoRow;
    }
    if (readingRow == row) StopReading();
    QListWidgetItem* item = listBox1->item(row);
    item->setText(entry.details);
    item->setToolTip(entry.details);
    item->setForeground(QBrush());
    runEntries.emplace_back(file.input, item);
}

void Form1::AddFile(const PlannedFile& file) {
    const std::string& path = file.input;
    FileEntry entry;
    entry.input = path;
    entry.output = file.output.path;
    entry.details = EntryHead(entry);
    auto* item = new QListWidgetItem(entry.details);
    item->setToolTip(entry.details);
    entries.push_back(std::move(entry));
    listBox1->addItem(item);
    runEntries.emplace_back(path, item);
}

void Form1::SetStatusText(const std::string& text) { toolStripStatusLabel1->setText(FromLocal(text)); }

void Form1::ProcessEvents() { QCoreApplication::processEvents(); }

void Form1::SuspendChart() { tChart1->setUpdatesEnabled(false); }

void Form1::ResumeChart() { tChart1->setUpdatesEnabled(true); }

void Form1::ReplaceChartPoints(std::shared_ptr<const PeakStore> peaks) {
    // The chart follows the file being cleaned, and the selection with it.
    const int row = RunRow();
    if (row != kNoRow && listBox1->currentRow() != row) {
        const QSignalBlocker quiet(listBox1);
        listBox1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        textBox1->setPlainText(entries[static_cast<size_t>(row)].details);
    }
    // Asking the chart what it shows would cut the peaks before their
    // threshold comes; their count says as much.
    const bool any = peaks != nullptr && peaks->size() > 0;
    tChart1->SetPeaks(std::move(peaks)); // held, not copied, until the threshold cuts them
    chartRow = row;
    button3->setEnabled(any);
    saveItem->setEnabled(any);
    tChart1->SetTitle(row != kNoRow ? NameTitle(entries[static_cast<size_t>(row)].input) : QString());
}

void Form1::RefreshChart() { tChart1->RepaintNow(); }

void Form1::Progress(const FileProgress& p) {
    if (runFile == nullptr) return;
    SetStatusText(p.pass == 1 ? runFile->input + " : reading  trace " + std::to_string(p.traces)
                              : runFile->output.name + " :  writing trace " + std::to_string(p.traces));
    ProcessEvents();
}

void Form1::PeaksReady(std::shared_ptr<const PeakStore> peaks, double threshold) {
    // Held for the file's preview with other settings, in place of any
    // other file's.
    heldPeaks = peaks;
    heldRow = RunRow();
    ReplaceChartPoints(std::move(peaks));
    SetChartThreshold(threshold);
    SetStatusText("");
    ResumeChart();
    RefreshChart();
    ProcessEvents();
}

QListWidgetItem* Form1::TakeRunEntry(const std::string& path) {
    for (auto it = runEntries.begin(); it != runEntries.end(); ++it) {
        if (it->first != path) continue;
        QListWidgetItem* item = it->second;
        runEntries.erase(runEntries.begin(), it + 1);
        return item;
    }
    return nullptr;
}

void Form1::FileFailed(const FileResult& result) {
    SetStatusText(result.input + " : " + kFailedWord + ": " + result.reason);
    QListWidgetItem* item = TakeRunEntry(result.input);
    FileEntry* entry = EntryOf(item);
    if (entry == nullptr) return;
    // "[failed: not a SEG-Y file (...)]": the kind is for code, the words
    // are the same in every front end.
    const QString why = QString::fromLatin1(kFailedWord) + QStringLiteral(": ") + FromLocal(result.reason);
    // No output was written: the entry names one only when a file stands
    // under its name (an earlier output, or one a clash is about).
    std::error_code ec;
    if (!std::filesystem::exists(entry->output, ec)) entry->output.clear();
    item->setText(EntryHead(*entry) + QStringLiteral("  [") + why + QStringLiteral("]"));
    entry->details = EntryHead(*entry) + QStringLiteral("\n") + why;
    item->setToolTip(entry->details);
    item->setForeground(failedEntryColour);
    if (listBox1->currentItem() == item) textBox1->setPlainText(entry->details);
}

void Form1::FileCleaned(const CleanedFileSummary& summary) {
    // The status text that stays after the file says that nothing was zeroed.
    for (const FileNote& n : summary.notes) {
        if (n.kind == FileNoteKind::DeadMajority) SetStatusText(summary.input + " : " + n.text);
    }
    QListWidgetItem* item = TakeRunEntry(summary.input);
    FileEntry* entry = EntryOf(item);
    if (entry == nullptr) return;
    entry->output = summary.outputName;
    entry->chart = summary.chart;
    entry->charted = true;
    entry->cleaned = true;
    entry->cleanedWith = runOptions;
    entry->cleanedWith.runningMedian = summary.runningMedian;
    // What happened, where the whole batch can be seen: the traces zeroed,
    // then anything the user should know (bytes left out, a framing or
    // header repair, nothing zeroed...), warnings in their own colour. The
    // list cuts the line at its edge; the tooltip and the details under the
    // list hold it whole, a line for each warning and note.
    // The rule it was cleaned by is in the list too when it is not the
    // usual one.
    const bool usualRule = SameRule(entry->cleanedWith, CleaningOptions{});
    QString text =
        EntryHead(*entry) + QStringLiteral("  [%1 of %2 traces zeroed%3]")
                                .arg(summary.tracesZeroed)
                                .arg(summary.tracesRead)
                                .arg(usualRule ? QString() : QStringLiteral(", ") + RuleText(entry->cleanedWith));
    QString details =
        EntryHead(*entry) + (summary.runningMedian == 0
                                 ? QStringLiteral("\n%1 of %2 traces zeroed, median peak %3, threshold %4 (%5)")
                                       .arg(summary.tracesZeroed)
                                       .arg(summary.tracesRead)
                                       .arg(summary.medianPeak, 0, 'g', 6)
                                       .arg(summary.threshold, 0, 'g', 6)
                                       .arg(RuleText(entry->cleanedWith))
                                 : QStringLiteral("\n%1 of %2 traces zeroed by %3 (whole-file median peak %4)")
                                       .arg(summary.tracesZeroed)
                                       .arg(summary.tracesRead)
                                       .arg(RuleText(entry->cleanedWith))
                                       .arg(summary.medianPeak, 0, 'g', 6));
    if (summary.dryRun) details += QStringLiteral(" (dry run: not written)");
    bool warned = false;
    for (const FileNote& n : summary.notes) {
        const bool warning = n.severity == NoteSeverity::Warning;
        warned = warned || warning;
        // A suggested running median is said as the window's choice, not
        // as the command line's option.
        const QString noteText =
            n.suggestedWindow > 0 && n.hintAt <= n.text.size()
                ? FromLocal(n.text.substr(0, n.hintAt)) +
                      QStringLiteral(" (choose \u201crunning median\u201d and %1 beside Open, then Clean again)")
                          .arg(n.suggestedWindow)
                : FromLocal(n.text);
        const QString said = (warning ? QStringLiteral("warning: ") : QStringLiteral("note: ")) + noteText;
        text += QStringLiteral("  [") + said + QStringLiteral("]");
        details += QStringLiteral("\n") + said;
    }
    entry->details = details;
    item->setText(text);
    item->setToolTip(details);
    if (warned) item->setForeground(warnedEntryColour);
    if (listBox1->currentItem() == item) ShowEntry(listBox1->row(item));
}

void Form1::SetChartThreshold(double threshold) {
    tChart1->SetThreshold(threshold);
    EnableSaveChart();
    // Kept with the file's entry, so that it shows again when selected.
    const int row = RunRow();
    if (row == kNoRow) return;
    FileEntry& entry = entries[static_cast<size_t>(row)];
    entry.chart = tChart1->Shown();
    entry.charted = true;
    tChart1->SetTitle(ChartTitle(FileName(entry.input), entry.chart));
}

bool Form1::StopRequested() { return stopping; }

void Form1::closeEvent(QCloseEvent* event) {
    if (running) stopping = true;
    QWidget::closeEvent(event);
}

} // namespace sondrel
