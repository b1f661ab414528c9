#include "window/Form1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QString>
#include <QTimer>
#include <algorithm>

#include "chart/PeakChart.h"
#include "run/CleaningRun.h"
#include "window/FormLayout.h"
#include "window/StatusLabel.h"

namespace sondrel {

namespace {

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

} // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) { InitializeComponent(); }

Form1::~Form1() = default;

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
    listBox1->setSelectionMode(QAbstractItemView::SingleSelection);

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
    QWidget::setTabOrder(button1, listBox1);
    QWidget::setTabOrder(listBox1, checkBox1);

    openFileDialog1 = new QFileDialog(this);
    openFileDialog1->setObjectName(QStringLiteral("openFileDialog1"));
    openFileDialog1->setFileMode(QFileDialog::ExistingFiles); // several files, every type
    openFileDialog1->selectFile(QStringLiteral("openFileDialog1"));

    ApplyLayout();

    connect(button1, &QPushButton::clicked, this, &Form1::button1_Click);
}

void Form1::ApplyLayout() {
    const FormGeometry g = ScaledGeometry(CharacterCell(font()));
    resize(g.client);
    button1->setGeometry(g.button);
    listBox1->setGeometry(g.list);
    tChart1->setGeometry(g.chart);
    // The check box sizes itself to its text.
    checkBox1->setGeometry(QRect(g.checkBox.topLeft(), checkBox1->sizeHint()));
    DockStatusBar();
}

void Form1::DockStatusBar() {
    const FormGeometry g = ScaledGeometry(CharacterCell(font()));
    const int barHeight = std::max(g.statusBar.height(), statusStrip1->sizeHint().height());
    statusStrip1->setGeometry(QRect(0, height() - barHeight, width(), barHeight));
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    DockStatusBar();
}

void Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyLayout();
}

void Form1::SetOpenDialogHook(OpenDialogHook hook) { openDialogHook = std::move(hook); }

void Form1::button1_Click() {
    if (running) return;
    running = true;
    stopping = false;
    runEntries.clear();
    struct RunEnd {
        Form1& form;
        ~RunEnd() {
            form.running = false;
            form.runEntries.clear();
        }
    } runEnd{*this};

    CleaningRun run(*this);
    run.Run();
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

void Form1::AddFile(const std::string& path) {
    auto* item = new QListWidgetItem(FromLocal(path));
    listBox1->addItem(item);
    runEntries.emplace_back(path, item);
}

void Form1::SetStatusText(const std::string& text) { toolStripStatusLabel1->setText(FromLocal(text)); }

void Form1::ProcessEvents() { QCoreApplication::processEvents(); }

void Form1::SuspendChart() { tChart1->setUpdatesEnabled(false); }

void Form1::ResumeChart() { tChart1->setUpdatesEnabled(true); }

void Form1::ReplaceChartPoints(const std::vector<double>& values) { tChart1->SetPeaks(values); }

void Form1::RefreshChart() { tChart1->RepaintNow(); }

bool Form1::NavigationFixWanted() { return checkBox1->isChecked(); }

QListWidgetItem* Form1::TakeRunEntry(const std::string& path) {
    for (auto it = runEntries.begin(); it != runEntries.end(); ++it) {
        if (it->first != path) continue;
        QListWidgetItem* item = it->second;
        runEntries.erase(runEntries.begin(), it + 1);
        return item;
    }
    return nullptr;
}

void Form1::FileFailed(const std::string& path, FailureKind kind, const std::string& reason) {
    QListWidgetItem* item = TakeRunEntry(path);
    if (item == nullptr) return;
    // "[failed: not a SEG-Y file (...)]": the kind is for code, the words
    // are the same in every front end.
    (void)kind;
    const QString why = QString::fromLatin1(kFailedWord) + QStringLiteral(": ") + FromLocal(reason);
    item->setText(item->text() + QStringLiteral("  [") + why + QStringLiteral("]"));
    item->setToolTip(why);
    item->setForeground(failedEntryColour);
}

void Form1::FileCleaned(const CleanedFileSummary& summary) {
    QListWidgetItem* item = TakeRunEntry(summary.input);
    if (item == nullptr) return;
    item->setToolTip(QStringLiteral("%1: %2 traces, %3 zeroed")
                         .arg(FromLocal(summary.outputName))
                         .arg(summary.tracesRead)
                         .arg(summary.tracesZeroed));
    // What happened, where the whole batch can be seen: the traces zeroed,
    // then anything the user should know (bytes left out, a framing or
    // header repair, nothing zeroed...), warnings in their own colour.
    item->setText(item->text() +
                  QStringLiteral("  [%1 of %2 traces zeroed]").arg(summary.tracesZeroed).arg(summary.tracesRead));
    bool warned = false;
    for (const FileNote& n : summary.notes) {
        const bool warning = n.severity == NoteSeverity::Warning;
        warned = warned || warning;
        item->setText(item->text() + (warning ? QStringLiteral("  [warning: ") : QStringLiteral("  [note: ")) +
                      FromLocal(n.text) + QStringLiteral("]"));
    }
    if (warned) item->setForeground(warnedEntryColour);
}

void Form1::SetChartThreshold(double threshold) { tChart1->SetThreshold(threshold); }

bool Form1::StopRequested() { return stopping; }

void Form1::closeEvent(QCloseEvent* event) {
    if (running) stopping = true;
    QWidget::closeEvent(event);
}

} // namespace sondrel
