// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the Open button that starts a cleaning run, the
// navigation-fix check box, the line that says where the outputs go (and
// Change... to choose), the list of chosen files with the selected file's
// whole entry under it, the peaks chart of the selected file (or of the file
// being cleaned) with Save chart..., and the status line. The Open button
// makes a run's plan, takes its options once, and cleans each file of it
// here on the window's thread, watching it as its FileObserver.
#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/Cleaning.h"
#include "run/PeakSeries.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace sondrel {

class PeakChart;
class StatusLabel;

class Form1 : public QWidget, public FileObserver {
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

    // Where the outputs go, for this session (not saved): the folder Sondrel
    // was started in, another folder, or beside each input. Chosen with
    // Change...; a run takes the choice as it is when it starts.
    enum class OutputPlace { StartFolder, Folder, BesideEachInput };
    OutputPlace Place() const { return place; }
    // The folder the window was started in, absolute.
    const std::string& StartFolder() const { return startFolder; }
    void ChooseStartFolder();
    void ChooseOutputFolder(const std::string& folder);
    void ChooseBesideEachInput();

    // Stands in for the folder dialog of "Another folder...": called with
    // the folder to fill, returns whether one was chosen.
    using FolderDialogHook = std::function<bool(std::string&)>;
    void SetFolderDialogHook(FolderDialogHook hook);
    // Stands in for the dialog of "Save chart...": called with the path to
    // fill (as proposed), returns whether it was confirmed.
    using SaveDialogHook = std::function<bool(QString&)>;
    void SetSaveDialogHook(SaveDialogHook hook);

    // Saves the chart as shown (its file, its title) as a picture: SVG when
    // the name ends in ".svg", PNG otherwise. False with `error` set when it
    // cannot be saved.
    bool SaveChart(const QString& path, QString& error);

    // What the window keeps of every listed file's chart, in bytes.
    std::size_t KeptChartBytes() const;

    // Lists and cleans `paths` as if they had been chosen in the Open
    // dialog, once the event loop runs: the files the window is started
    // with. Like a press of Open, it is ignored if a run is in progress then.
    void OpenFiles(std::vector<std::string> paths);

    // What the window does for a run: the status text, the event pump at
    // the run's pump points, and the chart (repainting off during a file's
    // first pass, its peaks and threshold when they are known).
    void SetStatusText(const std::string& text);
    virtual void ProcessEvents();
    void SuspendChart();
    void ResumeChart();
    // Clears the series and shows one point per peak, held, not copied,
    // until the threshold cuts them down.
    void ReplaceChartPoints(std::shared_ptr<const PeakStore> peaks);
    void RefreshChart();
    // Where the peaks are cut (NaN: nothing is).
    void SetChartThreshold(double threshold);

    // The Open dialog (or what stands in for it); false when cancelled.
    bool ShowOpenDialog(std::vector<std::string>& paths);
    // A planned file's list entry: the input and where its output goes.
    void AddFile(const PlannedFile& file);
    // A file's result in its list entry (and the status line). The entries
    // of a run are settled in the order the run takes its files.
    void FileFailed(const FileResult& result);
    void FileCleaned(const CleanedFileSummary& summary);

    // The file in work, as the run shows it.
    void Progress(const FileProgress& progress) override;
    bool StopRequested() override;
    void PeaksReady(std::shared_ptr<const PeakStore> peaks, double threshold) override;

public slots:
    // The Open button: one cleaning run. A press while a run is processing
    // events at one of its pump points is ignored; that run carries on.
    void button1_Click();
    // "Save chart...": the dialog, then SaveChart; the outcome in the status
    // line.
    void button3_Click();

protected:
    void changeEvent(QEvent* event) override;
    // The status bar stays docked to the bottom edge, the full width.
    void resizeEvent(QResizeEvent* event) override;
    // Closing during a run stops the run at its next pump point; the run
    // then leaves no partial output behind.
    void closeEvent(QCloseEvent* event) override;

private:
    // What the window keeps of a listed file: where its output goes, its
    // chart (the series, never the peaks), and the whole of its entry.
    struct FileEntry {
        std::string input;
        std::string output;
        bool charted = false;
        PeakSeries chart;
        QString details; // the whole entry, every warning and note
    };

    void InitializeComponent();
    void ApplyLayout();
    void DockStatusBar();
    // The list entry of this run's file `path`: the first one not yet
    // accounted for. Entries before it are settled with it, since the run
    // takes the files in list order.
    QListWidgetItem* TakeRunEntry(const std::string& path);
    FileEntry* EntryOf(QListWidgetItem* item);
    // The file being cleaned: the first entry of the run not yet settled.
    int RunRow() const;
    // The selected file: its chart, its title and its whole entry.
    void ShowEntry(int row);
    void ShowOutputPlace();
    void ChooseAnotherFolder();
    QString EntryHead(const FileEntry& entry) const;

    static constexpr int kNoRow = -1;

    PeakChart* tChart1 = nullptr;
    QPushButton* button1 = nullptr;
    QFileDialog* openFileDialog1 = nullptr;
    QStatusBar* statusStrip1 = nullptr;
    StatusLabel* toolStripStatusLabel1 = nullptr;
    QListWidget* listBox1 = nullptr;
    QCheckBox* checkBox1 = nullptr;
    StatusLabel* label1 = nullptr;      // where the outputs go
    QPushButton* button2 = nullptr;     // "Change..."
    QMenu* contextMenuStrip1 = nullptr; // Change...'s choices
    QAction* startFolderItem = nullptr;
    QAction* anotherFolderItem = nullptr;
    QAction* besideInputItem = nullptr;
    QPlainTextEdit* textBox1 = nullptr; // the selected file's whole entry
    QPushButton* button3 = nullptr;     // "Save chart..."
    QFileDialog* folderBrowserDialog1 = nullptr;
    QFileDialog* saveFileDialog1 = nullptr;

    OpenDialogHook openDialogHook;
    FolderDialogHook folderDialogHook;
    SaveDialogHook saveDialogHook;
    std::string startFolder;
    OutputPlace place = OutputPlace::StartFolder;
    std::string outputFolder; // when not beside each input
    bool besideInput = false;
    const PlannedFile* runFile = nullptr; // the file in work
    std::vector<FileEntry> entries;       // one per row of the list
    // Files for the run that OpenFiles starts, taken instead of the dialog's.
    std::optional<std::vector<std::string>> givenFiles;
    bool running = false;
    bool stopping = false;
    // List entries added since the current run began (or, between runs,
    // since the last one ended) that are neither cleaned nor failed yet.
    std::deque<std::pair<std::string, QListWidgetItem*>> runEntries;
};

} // namespace sondrel
