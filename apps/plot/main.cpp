// SPDX-License-Identifier: GPL-3.0-or-later
// sondrel-plot: draws a file's pictures as PNG, for sondrel-clean --plot,
// with the chart and the section the window shows.
//
//   sondrel-plot NAME < series > picture.png
//   sondrel-plot --serve            (standard input: a socket to the cleaner)
//
// The first form draws one chart: standard input holds the file's
// PeakSeries in its text form; NAME is the file's name for the title.
//
// The second is how the cleaner runs it: started once when the run starts,
// it takes requests on the socket that is its standard input, one message
// each (see clean/ChartPlot.h):
//   "prepare" NUL input  - reduce the input's section before cleaning now,
//                          while the cleaner works on it;
//   "draw" with three descriptors - a request file (name NUL input NUL
//                          output NUL series; an empty output: a dry run),
//                          and the two pictures' files: the chart and the
//                          section (before above, the output below) are
//                          drawn into them, and the answer is
//                          why each was not drawn (NUL between, empty when
//                          it was).
// It ends when the cleaner closes the socket.
//
// Qt runs on its offscreen platform, set here whatever the environment says,
// so no display is ever needed. Exit status: 0 drawn, 1 not, 2 usage.
#include <QApplication>
#include <QFile>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "chart/ChartPicture.h"
#include "chart/SectionPicture.h"
#include "run/Cleaning.h"
#include "run/PeakSeries.h"

namespace {

int Failed(const char* why) {
    std::fprintf(stderr, "sondrel-plot: %s\n", why);
    return 1;
}

// Closes a descriptor received with a message.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }

private:
    int fd;
};

// A PNG compressed lightly, at zlib's level 1: a section's noise hardly
// compresses more at higher levels, and the run waits for the picture. Qt
// takes quality q to level (100 - q) x 9 / 91 in whole numbers, so 89 is
// level 1 and 90 would be level 0, stored as it is (a 1200 x 600 chart of
// 2.9 MB, a section of 3.8 MB, each synced to the disk).
bool WritePngTo(int fd, const QImage& image) {
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
    return image.save(&out, "PNG", 89) && out.flush();
}

std::string ReadAll(int fd) {
    std::string text;
    if (::lseek(fd, 0, SEEK_SET) != 0) return text;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    return text;
}

const std::atomic<bool> kGo{false};

// One side of the section picture: a line reduced at a pane's size, and
// the file it was read from, open.
struct Side {
    std::string error;
    std::optional<sondrel::SectionGrid> grid;
    std::unique_ptr<sondrel::SectionSource> source;
};

// Traces held apart a column in the section before cleaning, so that the
// section after is worked out without reading the output: a run zeroes
// few traces a column, those of the strongest pixels. A column with more
// is read again from the input, its traces only.
constexpr int kHeldPerColumn = 6;

Side Reduce(const std::string& path, QSize plot, const std::vector<int64_t>& zeroed, bool preview, int threads,
            int hold = 0) {
    Side side;
    side.source = std::make_unique<sondrel::SectionSource>();
    if (!side.source->Open(path, kGo)) {
        side.error = path + ": " + side.source->Error();
        return side;
    }
    sondrel::SectionRequest request;
    request.width = plot.width();
    request.height = plot.height();
    request.zeroed = zeroed;
    request.previewZeroed = preview;
    request.threads = threads;
    request.holdPerColumn = hold;
    side.grid = side.source->Reduce(request, kGo);
    if (!side.grid->error.empty()) side.error = path + ": " + side.grid->error;
    return side;
}

// One request from the cleaner: its text and the descriptors passed with it.
struct Message {
    std::string text;
    std::vector<int> fds;
    bool end = false;    // the cleaner closed the socket
    bool failed = false; // the socket cannot be read
};

Message Receive() {
    Message m;
    std::vector<char> buf(size_t{1} << 16);
    for (;;) {
        struct iovec iov {
            buf.data(), buf.size()
        };
        struct msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)] = {};
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(STDIN_FILENO, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        m.failed = n < 0;
        m.end = n == 0;
        if (n <= 0) return m;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                m.fds.push_back(fd);
            }
        }
        m.text.assign(buf.data(), static_cast<size_t>(n));
        return m;
    }
}

class Server {
public:
    // The panes' plots are laid out by the picture's font size alone, so the
    // first input's section can be read while Qt starts.
    Server()
        : upperPlot(sondrel::SectionPlotRect(sondrel::SectionUpperPane(sondrel::kSectionPictureSize),
                                             sondrel::kSectionPictureFontPixels)
                        .size()),
          lowerPlot(sondrel::SectionPlotRect(sondrel::SectionLowerPane(sondrel::kSectionPictureSize),
                                             sondrel::kSectionPictureFontPixels)
                        .size()) {}

    // Takes the first request (before Qt starts): a "prepare" begins at once.
    // False when the exchange is over already.
    bool Start() {
        first = Receive();
        return Handle(first) == kGoOn;
    }
    // The rest of the requests, Qt running; the exit status.
    int Run() {
        if (status != kGoOn) return status;
        for (;;) {
            const int s = Handle(Receive());
            if (s != kGoOn) return s;
        }
    }

private:
    static constexpr int kGoOn = -1;

    int Handle(const Message& m) {
        if (m.failed) return status = Failed("the cleaner's socket cannot be read");
        if (m.end) return status = 0; // the cleaner is done
        if (m.text.rfind(std::string("prepare") + '\0', 0) == 0) {
            for (int fd : m.fds) ::close(fd);
            Prepare(m.text.substr(8));
            return kGoOn;
        }
        if (m.text == "draw" && m.fds.size() == 3) {
            if (QCoreApplication::instance() == nullptr) { // the first request: drawn once Qt runs
                pendingDraw = true;
                return kGoOn;
            }
            Descriptor request(m.fds[0]), chart(m.fds[1]), section(m.fds[2]);
            const std::string answer = Draw(ReadAll(request.Get()), chart.Get(), section.Get());
            if (::send(STDIN_FILENO, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
                return status = Failed("the cleaner's socket cannot be written");
            }
            return kGoOn;
        }
        for (int fd : m.fds) ::close(fd);
        return status = Failed("the cleaner sent what is not a request");
    }

public:
    // A draw that came first, taken once Qt runs.
    int RunPending() {
        if (!pendingDraw) return kGoOn;
        pendingDraw = false;
        return Handle(first);
    }

private:
    // The section before cleaning, reduced ahead while the cleaner works on
    // the same file, with each column's strongest traces held apart for the
    // section after. Its threads yield to the cleaner (nice 10): they take
    // the time a core would idle, and the run's time stays the run's.
    void Prepare(const std::string& input) {
        if (preparing.joinable()) preparing.join();
        preparedInput = input;
        preparing = std::jthread([this, input] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10); // inherited by its threads
            before = Reduce(input, upperPlot, {}, false, Threads(), kHeldPerColumn);
        });
    }

    static int Threads() { return static_cast<int>(std::max(1u, std::min(4u, std::thread::hardware_concurrency()))); }

    std::string Draw(const std::string& request, int chartFd, int sectionFd) {
        std::vector<std::string> parts;
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            const size_t nul = request.find('\0', at);
            if (nul == std::string::npos) break;
            parts.push_back(request.substr(at, nul - at));
            at = nul + 1;
        }
        const std::optional<sondrel::PeakSeries> series =
            parts.size() == 3 ? sondrel::PeakSeries::Parse(std::string_view(request).substr(at)) : std::nullopt;
        if (!series)
            return std::string("the request is not a file's series") + '\0' + "the request is not a file's series";
        const QString name = QString::fromLocal8Bit(parts[0].c_str());
        const std::string& input = parts[1];
        const std::string& output = parts[2];

        std::vector<int64_t> zeroed;
        zeroed.reserve(series->zeroed.size());
        for (const sondrel::PeakPoint& p : series->zeroed) zeroed.push_back(static_cast<int64_t>(p.trace));
        // The cleaner waits for the pictures now: the cores are theirs. The
        // section is finished, drawn and written on a thread of its own
        // while this one draws and writes the chart (a QImage may be painted
        // on any thread).
        const int threads = Threads();
        std::string chartWhy, sectionWhy;
        {
            std::jthread section(
                [&] { sectionWhy = DrawSection(*series, name, input, output, zeroed, threads, sectionFd); });
            sondrel::ChartPicture picture(*series, sondrel::ChartTitle(name, *series));
            if (!WritePngTo(chartFd, picture.Image())) chartWhy = "the picture cannot be written";
        }
        preparedInput.clear();
        before = Side{};
        return chartWhy + '\0' + sectionWhy;
    }

    // The section picture: before above, after below; why it was not drawn
    // (empty when it was).
    std::string DrawSection(const sondrel::PeakSeries& series, const QString& name, const std::string& input,
                            const std::string& output, const std::vector<int64_t>& zeroed, int threads, int fd) {
        const bool preview = output.empty(); // a dry run wrote nothing: a preview of it
        if (preparing.joinable()) preparing.join();
        if (preparedInput != input || !before.grid)
            before = Reduce(input, upperPlot, {}, false, threads, kHeldPerColumn);
        // The output holds the input's traces, the zeroed ones as zero: its
        // section is the input's with them zeroed, worked out from what the
        // reduction before held apart, where the output is framed as the
        // input (else it is read).
        Side after;
        if (before.grid && before.grid->held && upperPlot == lowerPlot &&
            (preview || before.source->FramedAs(output, kGo))) {
            SectionGridOf(after, before.source->WithZeroed(*before.grid, zeroed, kGo), preview ? input : output);
        }
        if (!after.grid) after = Reduce(preview ? input : output, lowerPlot, zeroed, preview, threads);
        if (!before.error.empty()) return before.error;
        if (!after.error.empty()) return after.error;
        // One clip level for both halves, from the kept traces as the output
        // holds them, so that they compare grey for grey.
        const double clip = after.grid->clip;
        const QString count = QStringLiteral("%1 traces, %2 zeroed (red)").arg(series.traces).arg(zeroed.size());
        sondrel::SectionView upper{&*before.grid, clip, &zeroed, QStringLiteral("Before: %1, %2").arg(name, count)};
        const QString lowerTitle =
            preview ? QStringLiteral("After (a dry run wrote nothing: the input with the zeroed traces as zero)")
                    : QStringLiteral("After: %1").arg(QString::fromLocal8Bit(OutputName(output).c_str()));
        sondrel::SectionView lower{&*after.grid, clip, &zeroed, lowerTitle};
        return WritePngTo(fd, sondrel::SectionComparison(upper, lower)) ? "" : "the picture cannot be written";
    }

    static void SectionGridOf(Side& side, sondrel::SectionGrid grid, const std::string& path) {
        if (grid.values.empty() && !grid.error.empty()) return; // nothing held: read instead
        if (!grid.error.empty()) side.error = path + ": " + grid.error;
        side.grid = std::move(grid);
    }

    static std::string OutputName(const std::string& path) {
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

    const QSize upperPlot, lowerPlot;
    std::string preparedInput;
    Side before;
    std::jthread preparing; // the reduction of `before`, while it runs
    Message first;
    bool pendingDraw = false;
    int status = kGoOn;
};

} // namespace

int main(int argc, char** argv) {
    const bool serve = argc == 2 && std::string(argv[1]) == "--serve";
    if (argc != 2) {
        std::fprintf(stderr, "usage: sondrel-plot NAME < series > picture.png\n       sondrel-plot --serve\n");
        return 2;
    }
    std::optional<Server> server;
    if (serve) {
        server.emplace();
        if (!server->Start()) return server->Run();
    }
    std::optional<sondrel::PeakSeries> series;
    if (!serve) {
        const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        series = sondrel::PeakSeries::Parse(text);
        if (!series) return Failed("standard input is not a peak series");
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform's remarks (no display to size windows for, no runtime
    // folder) are not the user's business; what fails is said below.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "sondrel-plot: %s\n", qPrintable(message));
    });
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    if (serve) {
        const int pending = server->RunPending();
        return pending >= 0 ? pending : server->Run();
    }

    sondrel::ChartPicture picture(*series, sondrel::ChartTitle(QString::fromLocal8Bit(argv[1]), *series));
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        return Failed("standard output cannot be written");
    }
    if (!picture.WritePng(out) || !out.flush()) return Failed("the picture cannot be written to standard output");
    return 0;
}
