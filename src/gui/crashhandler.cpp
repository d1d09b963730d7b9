/*
 * Turns a fatal signal or an uncaught exception into a crash report on disk, and offers stored
 * reports at a later start. installCrashHandler() prepares paths, texts and the time offset in a
 * CrashState, because little may be done safely once the process has crashed. signalHandler() and
 * terminateHandler() then write the stack through writeReport(), which passes the report's path to
 * the callback, and end the process by the signal's default action. finishCrashReport() takes the
 * same two arguments as that callback and appends the hardware summary and the log.
 * offerCrashReports() belongs to a normal start and uses Qt freely.
 */
#include "crashhandler.h"

#include "appinfo.h"
#include "batchinterruption.h"
#include "log/log.h"
#include "system/hardwaresummary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTextEdit>
#include <QUrlQuery>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

namespace {

// Everything the handler writes, prepared at installation.
struct CrashState
{
    QByteArray folder;      // report folder, without a trailing slash
    QByteArray firstLine;   // "ostrel4 v4.0.0"
    // Hardware summary, Latin-1: gathered beside the start-up (the processor topology alone takes
    // about 10 ms), published here once complete; never freed.
    std::atomic<const QByteArray*> summary{nullptr};
    // Joined before a second installation and at exit. The state is not deleted, so the destructor
    // of a still joinable thread, which would call std::terminate, does not run.
    std::thread summaryWork;
    QByteArray logFile;     // path of the log file
    // Both farewells keep a literal "%s" where the path belongs; finishCrashReport() cuts them
    // there, without printf.
    QByteArray farewellWritten;
    QByteArray farewellFailed;
    long utcOffset = 0;     // seconds east of UTC at installation
    CrashCallback callback = nullptr;
    std::terminate_handler previousTerminate = nullptr;
};

// Null until installCrashHandler() has filled a state; writeReport() and finishCrashReport() do
// nothing while it is null.
CrashState* g_state = nullptr;
// Set by the first crash and not cleared again, so one process writes at most one report.
std::atomic<bool> g_reporting{false};
// The signals given to signalHandler(). One added here also needs a case in exceptionName(), or
// its report reads "unknown signal".
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
// Has to hold the handler's locals: each Text takes about 4 KiB, the frame array 1 KiB and the
// copy buffer of finishCrashReport() 8 KiB.
constexpr size_t kAltStackSize = 256 * 1024;

// A small fixed buffer with async-signal-safe formatting.
struct Text
{
    char data[4096];
    size_t size = 0;
    // Bytes that no longer fit are dropped. No terminator is added; a caller that needs one adds
    // it itself.
    void add(const char* s, size_t n)
    {
        for (size_t i = 0; i < n && size < sizeof data; ++i)
            data[size++] = s[i];
    }
    void add(const char* s) { add(s, strlen(s)); }
    void add(const QByteArray& b) { add(b.constData(), size_t(b.size())); }
    // Digits come out last first and are then added in reverse, with zeros in front up to the
    // width: 7 with width 2 gives "07". The do loop makes 0 print as "0", and 24 places are enough
    // for the 20 digits of the largest 64-bit value.
    void addDecimal(unsigned long long v, int width = 0)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        for (int i = n; i < width; ++i)
            add("0", 1);
        while (n)
            add(&digits[--n], 1);
    }
    // The width is fixed at 16 digits, so the addresses line up: 0x4005d0 gives 00000000004005d0.
    void addHex16(unsigned long long v)
    {
        static const char hex[] = "0123456789abcdef";
        char out[16];
        for (int i = 15; i >= 0; --i) {
            out[i] = hex[v & 0xF];
            v >>= 4;
        }
        add(out, 16);
    }
};

// write() may take just a part, so the rest is offered again. An error or a zero result ends the
// loop quietly; the caller is not told.
void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// Local civil time from a count of seconds, without the C library's time-zone machinery.
struct Civil
{
    long year;
    int month, day, hour, minute, second;
};
Civil civilTime(time_t t)
{
    // localtime_r() may take locks and read files, which a signal handler must not do, so the
    // offset stored at installation is used.
    long long s = (long long)t + (g_state ? g_state->utcOffset : 0);
    long long days = s / 86400;
    long long rest = s % 86400;
    // Division rounds toward zero, so moments before 1970 need a correction: -1 gives day 0 and
    // rest -1, which becomes day -1 and 86399, that is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to a date in the proleptic Gregorian calendar.
    days += 719468;
    // Days now count from 1 March of year 0, in eras of 400 years or 146097 days; with years
    // starting in March the leap day comes last. For 1 January 1970 the count is 719468: era 4,
    // day 135080 of the era, year 369 of the era, day 306 of that year.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and 153 is the length of five months from March on. Day 306
    // gives (1530 + 2) / 153 = 10, which is January, and the day of the month is 306 - 306 + 1 =
    // 1.
    const long long mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 369 + 1600 + 1 = 1970.
    c.year = long(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    c.hour = int(rest / 3600);
    c.minute = int(rest / 60 % 60);
    c.second = int(rest % 60);
    return c;
}

// Runs inside the signal handler. It formats in fixed buffers on the stack and calls write()
// directly, since QString or stdio could wait for a heap or stream lock that the crashed thread
// already holds.
void writeReport(const char* name, void* faultPc)
{
    if (!g_state)
        return;
    const time_t now = ::time(nullptr);
    const Civil c = civilTime(now);

    // Gives a name such as crash_report_20240305-070809.log. crashReportFiles() finds reports by
    // this beginning and ending, so the two have to change together.
    Text path;
    path.add(g_state->folder);
    path.add("/crash_report_");
    path.addDecimal((unsigned long long)c.year, 4);
    path.addDecimal(c.month, 2);
    path.addDecimal(c.day, 2);
    path.add("-");
    path.addDecimal(c.hour, 2);
    path.addDecimal(c.minute, 2);
    path.addDecimal(c.second, 2);
    path.add(".log");
    // The length has to be given: add() without one measures with strlen() and would add nothing.
    // open() and the callback need the terminator.
    path.add("\0", 1);

    // A report of the same second is overwritten. When the file cannot be opened, the callback is
    // still called, with false.
    const int fd = ::open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        Text header;
        header.add(g_state->firstLine);
        header.add("\r\n");
        header.addDecimal(c.day, 2);
        header.add(" ");
        header.add(months[(c.month - 1) % 12]);
        header.add(" ");
        header.addDecimal((unsigned long long)c.year, 4);
        header.add(" @ ");
        header.addDecimal(c.hour, 2);
        header.add(":");
        header.addDecimal(c.minute, 2);
        header.add(":");
        header.addDecimal(c.second, 2);
        header.add("\r\n\r\n");
        header.add(name);
        header.add("\r\n\r\n");
        writeAll(fd, header.data, header.size);

        void* frames[128];
        const int count = ::backtrace(frames, 128);
        // The handler's own frames come first: the walk starts at the faulting instruction.
        int first = 0;
        // Without a match, as with the null address from terminateHandler(), the list starts at
        // frame 0 and shows the handler's frames too.
        for (int i = 0; i < count; ++i) {
            if (frames[i] == faultPc) {
                first = i;
                break;
            }
        }
        for (int i = first, index = 0; i < count; ++i, ++index) {
            Text line;
            const unsigned long long pc = (unsigned long long)frames[i];
            line.add("[");
            line.addDecimal((unsigned long long)index);
            line.add("] 0x");
            line.addHex16(pc);
            line.add(" ");
            // A return address may lie just past the end of its function (a call that never
            // returns); the byte before it belongs to the caller.
            const void* probe = (i == first && faultPc) ? frames[i] : static_cast<char*>(frames[i]) - 1;
            Dl_info info;
            // dladdr() sees dynamic symbols only, so a function that is not exported may have no
            // name here and gets the "---" form.
            if (::dladdr(probe, &info) && info.dli_sname && info.dli_saddr) {
                line.add(info.dli_sname);
                line.add(" +");
                // The offset is taken from the real address, not from the byte before it: a return
                // address 0x1010 in a function at 0x1000 prints +16.
                line.addDecimal(pc - (unsigned long long)info.dli_saddr);
            } else {
                line.add("--- +0");
            }
            line.add("\r\n");
            // Each frame is written at once, so the lines before it are already in the file if a
            // later lookup faults.
            writeAll(fd, line.data, line.size);
        }
        ::close(fd);
    }
    // The report is closed by now, so the callback can reopen it by its path to append.
    if (g_state->callback)
        g_state->callback(path.data, fd >= 0);
}

// The report is written: a batch run's folder goes (its copy of the settings), then the signal ends
// the process with the status it has without the handler.
void restoreAndRaise(int signal)
{
    batchinterruption::removeRunFolder();
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Called from signalHandler(), the signal is still blocked, so it stays pending and ends the
    // process when the handler returns. From terminateHandler() it normally acts at once.
    raise(signal);
}

void signalHandler(int signal, siginfo_t* info, void* context)
{
    // True means a report was already begun, for instance when the report code itself faults with
    // another signal: the process then ends without a second one.
    if (g_reporting.exchange(true)) {
        restoreAndRaise(signal);
        return;
    }
    void* pc = nullptr;
    bool stackOverflow = false;
    if (context) {
        auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
        // On other processors pc stays null and stackOverflow false: the report then starts at
        // frame 0 and names the fault by its code alone.
        pc = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
        const auto sp = (unsigned long long)uc->uc_mcontext.gregs[REG_RSP];
        const auto addr = (unsigned long long)(info ? info->si_addr : nullptr);
        // A fault a little below the stack pointer is a hit on the stack's guard page.
        stackOverflow = signal == SIGSEGV && addr + 65536 >= sp && addr <= sp + 65536;
#endif
    }
    writeReport(exceptionName(signal, info ? info->si_code : 0, stackOverflow), pc);
    restoreAndRaise(signal);
}

[[noreturn]] void terminateHandler()
{
    // Taking the flag here also keeps a later signal from writing a report of its own. There is no
    // faulting instruction to start from, hence the null address.
    if (!g_reporting.exchange(true))
        writeReport("SIGABRT (uncaught exception)", nullptr);
    restoreAndRaise(SIGABRT);
    // Reached only if raise() comes back, as with SIGABRT blocked in this thread; a terminate
    // handler must not return.
    std::_Exit(EXIT_FAILURE);
}

// The path depends on the application's organization and application names, so these have to be
// the same at installation and when reports are looked for.
QString appDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

// Returns string literals, so the handler can call it without allocating. The codes have a meaning
// only together with their signal (SEGV_MAPERR, BUS_ADRALN and FPE_INTDIV are all 1 on Linux),
// hence a switch for each. A signal sent by kill() matches no listed code and gets the plain name.
const char* exceptionName(int signal, int code, bool stackOverflow)
{
    switch (signal) {
    case SIGSEGV:
        // Comes before the codes, since a hit on the guard page also carries one of them and would
        // be reported as a plain bad address.
        if (stackOverflow) return "SIGSEGV (stack overflow)";
        switch (code) {
        case SEGV_MAPERR: return "SIGSEGV (address not mapped)";
        case SEGV_ACCERR: return "SIGSEGV (invalid permissions for mapped object)";
        default: return "SIGSEGV";
        }
    case SIGBUS:
        switch (code) {
        case BUS_ADRALN: return "SIGBUS (invalid address alignment)";
        case BUS_ADRERR: return "SIGBUS (nonexistent physical address)";
        case BUS_OBJERR: return "SIGBUS (object-specific hardware error)";
        default: return "SIGBUS";
        }
    case SIGILL:
        switch (code) {
        case ILL_ILLOPC: return "SIGILL (illegal opcode)";
        case ILL_ILLOPN: return "SIGILL (illegal operand)";
        case ILL_PRVOPC: return "SIGILL (privileged opcode)";
        case ILL_PRVREG: return "SIGILL (privileged register)";
        default: return "SIGILL";
        }
    case SIGTRAP:
        switch (code) {
        case TRAP_BRKPT: return "SIGTRAP (breakpoint)";
        case TRAP_TRACE: return "SIGTRAP (trace trap)";
        default: return "SIGTRAP";
        }
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return "SIGFPE (integer divide by zero)";
        case FPE_INTOVF: return "SIGFPE (integer overflow)";
        case FPE_FLTDIV: return "SIGFPE (floating-point divide by zero)";
        case FPE_FLTOVF: return "SIGFPE (floating-point overflow)";
        case FPE_FLTUND: return "SIGFPE (floating-point underflow)";
        case FPE_FLTRES: return "SIGFPE (floating-point inexact result)";
        case FPE_FLTINV: return "SIGFPE (floating-point invalid operation)";
        case FPE_FLTSUB: return "SIGFPE (subscript out of range)";
        default: return "SIGFPE";
        }
    case SIGABRT:
        return "SIGABRT";
    default:
        return "unknown signal";
    }
}

// Reads the application's name, version and log path once, so these have to be set before the
// call. An empty folder selects the application data folder; a null callback leaves the report
// with its stack only.
void installCrashHandler(const QString& folder, CrashCallback callback)
{
    auto* state = new CrashState();
    const QString target = folder.isEmpty() ? appDataFolder() : folder;
    // A failure here is not fatal: the report then cannot be opened, and the callback is told so.
    QDir().mkpath(target);
    // Made absolute, so a later change of the working directory does not move the reports.
    state->folder = QFile::encodeName(QDir(target).absolutePath());
    // The version text may carry its "v" already ("v4.0.0"): the line names it once.
    const QString version = QCoreApplication::applicationVersion();
    state->firstLine = QStringLiteral("%1 %2%3")
                           .arg(QCoreApplication::applicationName(),
                                version.startsWith(QLatin1Char('v')) ? QString() : QStringLiteral("v"), version)
                           .toLocal8Bit();
    // The previous state, if the handler is installed again, is left as it is (the handler may be
    // reading it), once its summary is complete.
    if (g_state && g_state->summaryWork.joinable())
        g_state->summaryWork.join();
    // The release order pairs with the acquire loads in finishCrashReport(): whoever sees the
    // pointer also sees the finished bytes. The thread holds its own state pointer and does not
    // depend on g_state.
    state->summaryWork = std::thread([state] {
        state->summary.store(new QByteArray(hardwareSummary().toLatin1()), std::memory_order_release);
    });
    // The summary's thread ends before the program's own clean-up at exit begins.
    static bool joinAtExit = false;
    if (!joinAtExit) {
        joinAtExit = true;
        // Registered once however often the handler is installed. It reads g_state at exit and so
        // joins the newest thread; earlier ones were joined at the next installation.
        std::atexit([] {
            if (g_state && g_state->summaryWork.joinable())
                g_state->summaryWork.join();
        });
    }
    state->logFile = QFile::encodeName(OvLog().logFilePath());
    const QString contact = appinfo::supportAddress().isEmpty() ? QStringLiteral("the maker of the program")
                                                                : appinfo::supportAddress();
    // The three texts go in with a single arg() call, which puts "%s" in place of %2 and leaves
    // any place marker inside the texts alone.
    state->farewellWritten = QStringLiteral("Sorry, %1 has crashed. A log file was written to:\n\n%2\n\nPlease contact %3.")
                                 .arg(QCoreApplication::applicationName(), QStringLiteral("%s"), contact)
                                 .toLocal8Bit();
    state->farewellFailed =
        QStringLiteral("Sorry, %1 has crashed and we could not write a log file to:\n\n%2\n\nPlease contact %3.")
            .arg(QCoreApplication::applicationName(), QStringLiteral("%s"), contact)
            .toLocal8Bit();
    const time_t now = ::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // For example 3600 for a zone one hour east of UTC.
    state->utcOffset = local.tm_gmtoff;
    state->callback = callback;
    // Published once filled and before the handlers are set, so a crash from here on finds a
    // complete state.
    g_state = state;

    // The walk's first call loads the unwinder; made here, not in the handler.
    void* warm[4];
    ::backtrace(warm, 4);

    // Its own stack, so that a stack overflow can still be reported.
    stack_t altStack;
    // Stays allocated as long as the process runs. sigaltstack() holds for the calling thread
    // only; the handler runs on the ordinary stack of a thread that has not set one. Without
    // memory the installation goes on.
    altStack.ss_sp = std::malloc(kAltStackSize);
    altStack.ss_size = kAltStackSize;
    altStack.ss_flags = 0;
    if (altStack.ss_sp)
        sigaltstack(&altStack, nullptr);

    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = &signalHandler;
    // SA_SIGINFO selects the handler form with three arguments, which supplies the fault's code
    // and registers; SA_ONSTACK moves it to the stack set above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    // An uncaught exception would otherwise arrive as a bare SIGABRT; this way the report names
    // it.
    state->previousTerminate = std::set_terminate(&terminateHandler);
}

// Works on raw descriptors and the texts prepared in g_state, so it can run as the callback of a
// crash. Each part that cannot be read is left out, and the farewell is written in any case.
void finishCrashReport(const char* path, bool written)
{
    if (!g_state)
        return;
    if (written) {
        // Appends behind the stack and creates nothing: a report that has gone meanwhile is not
        // begun anew.
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            // A fault right after start-up waits for the summary (at most 2 s: it may be the
            // summary's own thread that failed).
            const QByteArray* summary = g_state->summary.load(std::memory_order_acquire);
            // 200 rounds of 10 ms make the 2 s. If the summary is still absent, the report goes on
            // without it.
            for (int waited = 0; !summary && waited < 200; ++waited) {
                const timespec pause{0, 10 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
                summary = g_state->summary.load(std::memory_order_acquire);
            }
            if (summary)
                writeAll(fd, summary->constData(), size_t(summary->size()));
            const int logFd = ::open(g_state->logFile.constData(), O_RDONLY | O_CLOEXEC);
            if (logFd >= 0) {
                static const char block[] = "\nLog file contents:\n----------------------------\n";
                // The size of the array counts its terminator, which must not get into the report.
                writeAll(fd, block, sizeof block - 1);
                char buffer[8192];
                ssize_t n;
                while ((n = ::read(logFd, buffer, sizeof buffer)) > 0)
                    writeAll(fd, buffer, size_t(n));
                ::close(logFd);
            }
            ::close(fd);
        }
    }
    // The farewell text on standard error, with the report's path in place of %s.
    const QByteArray& farewell = written ? g_state->farewellWritten : g_state->farewellFailed;
    // Both texts contain "%s" from installation on: the part before it, the path and the part two
    // bytes further on are written one after the other.
    const int at = farewell.indexOf("%s");
    writeAll(2, farewell.constData(), size_t(at));
    writeAll(2, path, strlen(path));
    writeAll(2, farewell.constData() + at + 2, size_t(farewell.size() - at - 2));
    writeAll(2, "\n", 1);
}

// Looks in the folder installCrashHandler() uses when it is given none. QDir sorts by name by
// default, and the names carry date and time, so the oldest report comes first.
QStringList crashReportFiles()
{
    QDir folder(appDataFolder());
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("crash_report*.log")}, QDir::Files))
        files << folder.absoluteFilePath(name);
    return files;
}

QString crashReportDetails(const QStringList& files)
{
    // 1048576 bytes for each file, not for all together. The stack stands at the start of a
    // report, so a cut takes the end, where the copied log is.
    constexpr qint64 kShown = 1 << 20;
    QString details;
    for (const QString& path : files) {
        qDebug().noquote() << "Trying to append crash report" << path;
        QFile file(path);
        // An unreadable report is missing from the text but stays in the caller's list, and is
        // removed with the others.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray content = file.read(kShown);
        const bool shortened = !file.atEnd();
        details += QStringLiteral("File: %1\n%2%3\n\n")
                       .arg(QFileInfo(path).fileName(), QString::fromUtf8(content),
                            shortened ? QStringLiteral("\n[... shortened to its first MiB]") : QString());
    }
    return details;
}

void offerCrashReports(bool interactive)
{
    qDebug().noquote() << "Checking for crash reports in " + QDir(appDataFolder()).absolutePath();
    const QStringList files = crashReportFiles();
    if (files.isEmpty()) {
        qDebug().noquote() << "... none found.";
        return;
    }
    // Without a user to ask, nothing is sent or deleted.
    if (!interactive) {
        qDebug().noquote() << files.size() << "crash report(s) kept for the next graphical start.";
        return;
    }
    QMessageBox box;
    box.setObjectName(QStringLiteral("crashReportBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QObject::tr("Help make ostrel better"));
    box.setText(QObject::tr("A crash log from your last session was found."));
    box.setInformativeText(QObject::tr("Would you like to send this log to ostrel?"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setSizeGripEnabled(true);
    const QString details = crashReportDetails(files);
    box.setDetailedText(details);
    // QMessageBox creates its text field when the detailed text is set, so this search has to come
    // after it.
    for (QTextEdit* edit : box.findChildren<QTextEdit*>()) {
        edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        edit->setMinimumWidth(800);
    }
    const QString upload = appinfo::crashUploadUrl();
    // Without an upload address sending is not offered, and the remaining answer deletes the
    // reports.
    if (upload.isEmpty())
        box.button(QMessageBox::Yes)->setEnabled(false);
    qDebug().noquote() << "About to exec crash report message box...";
    const int answer = box.exec();

    // Holds a copy of the list, as it may run after this function has returned. It removes just
    // the files shown to the user, not a report that appeared since.
    auto removeAll = [files]() {
        qDebug().noquote() << "Cleaning up";
        for (const QString& path : files)
            QFile::remove(path);
    };
    if (answer == QMessageBox::Yes && !upload.isEmpty()) {
        qDebug().noquote() << "Should now send the logs to our servers...";
        // post() returns at once, and the reply belongs to the manager: a local one would be
        // destroyed on return and end the transfer.
        auto* manager = new QNetworkAccessManager();
        QNetworkRequest request{QUrl(upload)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("stacktrace"), details);
        QNetworkReply* reply = manager->post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        // The reports go only once the endpoint has taken them.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, removeAll]() {
            // After an error the files stay and are offered again at the next graphical start.
            if (reply->error() == QNetworkReply::NoError)
                removeAll();
            else
                qDebug().noquote() << "The crash reports could not be sent; they are kept:" << reply->errorString();
            reply->deleteLater();
        });
    } else {
        // Any answer but an accepted Yes deletes the reports unsent, so the same ones are not
        // offered again.
        removeAll();
    }
}
