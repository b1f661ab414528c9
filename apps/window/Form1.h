// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the Open button that starts a cleaning run, the
// navigation-fix check box, how the run decides what to zero (the factor and
// the median: the whole file's, or a running median over N traces), the
// line that says where the outputs go (and Change... to choose), the list of
// chosen files with Clean again beside it and the selected file's whole
// entry under it, the peaks chart of the selected file (or of the file being
// cleaned) with Save chart..., and the status line. The Open button makes a
// run's plan, takes its options once, and cleans each file of it here on the
// window's thread, watching it as its FileObserver. Changing the factor or
// the median previews the selected file with them (its chart, and how many
// traces would go) from its peaks, read again on a worker thread when the
// window no longer holds them; Clean again writes it.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run/Cleaning.h"
#include "run/PeakSeries.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;

namespace sondrel {

class PeakChart;
class SectionPane;
class TraceFactsReader;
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

    // How the next run decides what to zero, as the controls stand: the
    // factor and the median rule (the other options are not these
    // controls').
    CleaningOptions EditSettings() const;
    // The selected file's peaks are being read again for a preview.
    bool ReadingPeaks() const { return readingRow != kNoRow; }
    // The window holds one file's peaks (4 to 8 bytes a trace) for its
    // preview: the last one cleaned or read again. Their bytes.
    std::size_t HeldPeakBytes() const;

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

    // The session table: a row for each listed file that a run settled, in
    // list order (the table shown may be sorted otherwise), as --summary
    // writes it.
    std::vector<SessionRow> SessionRows() const;
    // Saves them as CSV under `path`, once whole. False with `error` set
    // when it cannot be.
    bool SaveSessionTable(const QString& path, QString& error);
    // Stands in for the dialog of "Save table...", as for Save chart...
    void SetTableDialogHook(SaveDialogHook hook);

    // The readout beside the pointer over the chart: the trace as the
    // report counts it (from 1) and as the chart does (from 0), its FFID,
    // channel, source X and Y (as stored, scalar applied), its peak and its
    // threshold. Empty while the pointer is off the line.
    QString ReadoutText() const;
    // Shows the readout of `trace` (from 0) beside `at` in the chart; -1 hides it.
    void PointAt(long trace, QPoint at);
    // The chart (and the section with it) centred on `trace`, at the zoom
    // shown, or a hundred traces across when the whole line is shown.
    void CentreOn(long trace);
    // The section of the file in row `row`: before and after, its zeroed
    // traces marked; nothing for no row.
    void ShowSection(int row);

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
    // An existing entry made ready for its file to be cleaned again.
    void Unsettle(int row, const PlannedFile& file);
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
    // "Clean again": a run of the selected files, in list order, with the
    // settings as they stand; their entries show the new results.
    void button4_Click();
    // "Save table...": the dialog, then SaveSessionTable; the outcome in the
    // status line.
    void button5_Click();

protected:
    void changeEvent(QEvent* event) override;
    // The controls follow the window's size; the status bar stays docked to
    // the bottom edge, the full width.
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
        bool cleaned = false;
        CleaningOptions cleanedWith;       // its factor and median rule, once cleaned
        std::optional<SessionRow> session; // its row of the session table, once settled
    };

    static constexpr int kNoRow = -1;

    // One run of `paths`; `rows`, when given, are the entries they are
    // cleaned again for (one a path), else each gets a new entry.
    void Run(std::vector<std::string> paths, const std::vector<int>& rows);
    // The selected file with the settings as they stand: its own chart and
    // entry when they are what it was cleaned with, otherwise a preview,
    // from its peaks when held, else once they are read again.
    void UpdatePreview();
    void ShowPreview(int row, const EditPreview& preview);
    void StartReading(int row);
    void StopReading();
    void PeaksRead(unsigned generation, int row, const PeakReading& reading);
    void SettingsChanged();
    void EnableCleanAgain();
    // The session table from the entries' rows, sorted as the user chose.
    void RefreshSessionTable();
    // Save chart... (the button and the chart's menu) only while a chart shows.
    void EnableSaveChart();
    void InitializeComponent();
    void ApplyLayout();
    // Every control where the layout puts it in the window as it is now.
    void PlaceControls();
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
    QAction* saveItem = nullptr;        // the chart's own "Save chart..."
    QFileDialog* folderBrowserDialog1 = nullptr;
    QFileDialog* saveFileDialog1 = nullptr;
    QDoubleSpinBox* numericUpDown1 = nullptr; // the factor
    QLabel* label2 = nullptr;                 // "x"
    QComboBox* comboBox1 = nullptr;           // the median: the whole file's, or running
    QSpinBox* numericUpDown2 = nullptr;       // the running median's window N
    QPushButton* button4 = nullptr;           // "Clean again"
    QSplitter* splitter1 = nullptr;           // the panes: files, entry, chart, section
    QTabWidget* tabWidget1 = nullptr;         // the list and the session table
    QTableWidget* tableWidget1 = nullptr;     // the session table
    QPushButton* button5 = nullptr;           // "Save table..."
    QFileDialog* saveTableDialog1 = nullptr;
    SectionPane* sectionView1 = nullptr;
    QLabel* label3 = nullptr; // the readout beside the pointer
    int chartRow = -1;        // the row whose file the chart last showed
    // The rule the chart's threshold comes from (the file's own run, or a
    // preview's settings); none while a run draws it.
    std::optional<CleaningOptions> shownRule;
    // The selected file's input, opened for the readout when first pointed at.
    std::unique_ptr<TraceFactsReader> facts;
    // The readout's threshold under a running median where the window holds
    // no peaks of the file: its window's peaks read again.
    WindowThreshold windowThreshold;

    OpenDialogHook openDialogHook;
    FolderDialogHook folderDialogHook;
    SaveDialogHook saveDialogHook;
    SaveDialogHook tableDialogHook;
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
    CleaningOptions runOptions; // the run's, for its entries

    // The one file's peaks the window holds, and its row.
    std::shared_ptr<const PeakStore> heldPeaks;
    int heldRow = kNoRow;
    // The reading of a file's peaks for a preview: its row while it goes,
    // and which reading it is (a result of an earlier one is let go).
    int readingRow = kNoRow;
    unsigned readingGeneration = 0;
    std::atomic<bool> readingStop{false};
    std::thread reader; // last: stopped and joined before the rest goes
};

} // namespace sondrel
