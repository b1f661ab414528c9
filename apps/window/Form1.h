// The main window: the Open button that starts a cleaning run, the
// navigation-fix check box, the list of chosen files, the peaks chart and the
// status line. The window is the cleaning run's front end.
#pragma once

#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/CleaningFrontEnd.h"

class QCheckBox;
class QFileDialog;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStatusBar;

namespace sondrel {

class PeakChart;
class StatusLabel;

class Form1 : public QWidget, public CleaningFrontEnd {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Stands in for the Open dialog: called with the list to fill, returns
    // whether the choice was confirmed. For tests and scripted screenshots;
    // an empty hook brings the dialog back.
    using OpenDialogHook = std::function<bool(std::vector<std::string>&)>;
    void SetOpenDialogHook(OpenDialogHook hook);

    bool RunInProgress() const { return running; }

    // Lists and cleans `paths` as if they had been chosen in the Open
    // dialog, once the event loop runs: the files the window is started
    // with. Like a press of Open, it is ignored if a run is in progress then.
    void OpenFiles(std::vector<std::string> paths);

    // The run's front end.
    bool ShowOpenDialog(std::vector<std::string>& paths) override;
    void AddFile(const std::string& path) override;
    void SetStatusText(const std::string& text) override;
    void ProcessEvents() override;
    void SuspendChart() override;
    void ResumeChart() override;
    void ReplaceChartPoints(const std::vector<double>& values) override;
    void RefreshChart() override;
    bool NavigationFixWanted() override;
    void FileFailed(const std::string& path, FailureKind kind, const std::string& reason) override;
    void FileCleaned(const CleanedFileSummary& summary) override;
    void SetChartThreshold(double threshold) override;
    bool StopRequested() override;

public slots:
    // The Open button: one cleaning run. A press while a run is processing
    // events at one of its pump points is ignored; that run carries on.
    void button1_Click();

protected:
    void changeEvent(QEvent* event) override;
    // The status bar stays docked to the bottom edge, the full width.
    void resizeEvent(QResizeEvent* event) override;
    // Closing during a run stops the run at its next pump point; the run
    // then leaves no partial output behind.
    void closeEvent(QCloseEvent* event) override;

private:
    void InitializeComponent();
    void ApplyLayout();
    void DockStatusBar();
    // The list entry of this run's file `path`: the first one not yet
    // accounted for. Entries before it are settled with it, since the run
    // takes the files in list order.
    QListWidgetItem* TakeRunEntry(const std::string& path);

    PeakChart* tChart1 = nullptr;
    QPushButton* button1 = nullptr;
    QFileDialog* openFileDialog1 = nullptr;
    QStatusBar* statusStrip1 = nullptr;
    StatusLabel* toolStripStatusLabel1 = nullptr;
    QListWidget* listBox1 = nullptr;
    QCheckBox* checkBox1 = nullptr;

    OpenDialogHook openDialogHook;
    // Files for the run that OpenFiles starts, taken instead of the dialog's.
    std::optional<std::vector<std::string>> givenFiles;
    bool running = false;
    bool stopping = false;
    // List entries added since the current run began (or, between runs,
    // since the last one ended) that are neither cleaned nor failed yet.
    std::deque<std::pair<std::string, QListWidgetItem*>> runEntries;
};

} // namespace sondrel
