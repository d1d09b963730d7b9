// Crash reports: children that fault leave a report naming the fault and the faulting function, with
// the hardware summary and the log, and end by the signal; the next start offers the reports. The
// program's batch modes leave one too when the code they run faults.
#include "appinfo.h"
#include "crashhandler.h"
#include "guitest.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

TEST(CrashReports, FaultingChildrenLeaveReports)
{
    struct Case
    {
        const char* mode;
        const char* name; // the signal by its own name, with the kind of fault where the signal tells it
        const char* function; // a frame must name it; empty when the fault is outside our code
        int signal;
        const char* version; // the version text the child states; the first line names a "v" once
    };
    const QList<Case> cases = {
        {"null-write", "SIGSEGV (address not mapped)", "crashByNullWrite", SIGSEGV, "v4.0.0"},
        {"int-division", "SIGFPE (integer divide by zero)", "crashByIntegerDivision", SIGFPE, "4.0.0"},
        {"recursion", "SIGSEGV (stack overflow)", "crashByRecursion", SIGSEGV, "v4.0.0"},
        {"abort", "SIGABRT", "crashByAbort", SIGABRT, "v4.0.0"},
        {"exception", "SIGABRT (uncaught exception)", "crashByException", SIGABRT, "v4.0.0"},
    };
    const QRegularExpression frameLine(QStringLiteral("^\\[(\\d+)\\] 0x[0-9a-f]{16} (\\S+) \\+\\d+$"));
    for (const Case& c : cases) {
        QTemporaryDir home;
        QProcess child;
        child.setProcessEnvironment(guitest::privateEnvironment(home.path()));
        child.start(QStringLiteral(OSTREL_CRASH_CHILD), {QString::fromLatin1(c.mode), QString::fromLatin1(c.version)});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.mode;
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << c.mode;
        const QByteArray err = child.readAllStandardError();
        EXPECT_TRUE(err.contains("Sorry, ostrel4 has crashed. A log file was written to:")) << c.mode << err.toStdString();

        QDir data(home.path() + QStringLiteral("/.local/share/ostrel-software/ostrel4"));
        const QStringList reports = data.entryList({QStringLiteral("crash_report_*.log")}, QDir::Files);
        ASSERT_EQ(reports.size(), 1) << c.mode;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^crash_report_\\d{8}-\\d{6}\\.log$")).match(reports[0]).hasMatch());
        QFile file(data.absoluteFilePath(reports[0]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        const QList<QByteArray> lines = content.split('\n');
        ASSERT_GT(lines.size(), 6);
        EXPECT_EQ(lines[0], QByteArray("ostrel4 v4.0.0\r")) << c.mode;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d [A-Z][a-z]{2} \\d{4} @ \\d\\d:\\d\\d:\\d\\d\\r$"))
                        .match(QString::fromLatin1(lines[1]))
                        .hasMatch())
            << lines[1].toStdString();
        EXPECT_EQ(lines[2], QByteArray("\r"));
        EXPECT_EQ(lines[3], QByteArray(c.name) + '\r') << c.mode;
        int expectedIndex = 0;
        bool named = false;
        for (int i = 5; i < lines.size(); ++i) {
            const QString line = QString::fromLatin1(lines[i]).chopped(lines[i].endsWith('\r') ? 1 : 0);
            const auto match = frameLine.match(line);
            if (!match.hasMatch())
                break;
            EXPECT_EQ(match.captured(1).toInt(), expectedIndex++) << c.mode;
            named |= match.captured(2).contains(QLatin1String(c.function));
        }
        EXPECT_GT(expectedIndex, 1) << c.mode << content.left(2000).toStdString();
        EXPECT_TRUE(named) << c.mode << content.left(3000).toStdString();
        EXPECT_TRUE(content.contains("\nLog file contents:\n----------------------------\n")) << c.mode;
        // The hardware summary comes before the log, also for a fault right after the handler was
        // installed (the summary is gathered beside the start-up).
        EXPECT_TRUE(content.contains("Operating System:\n")) << c.mode;
        EXPECT_TRUE(content.contains("Memory:\n")) << c.mode;
        EXPECT_LT(content.indexOf("Operating System:\n"), content.indexOf("\nLog file contents:")) << c.mode;
        EXPECT_TRUE(content.contains("child log marker before the fault")) << c.mode;
    }
}

namespace {

QString writeReport(const QString& name, const QByteArray& content)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
}

} // namespace

TEST(CrashReports, NextStartOffersBothAndNoDeletes)
{
    const QString a = writeReport(QStringLiteral("crash_report_20240101-101010.log"), "ostrel4 v4.0.0\r\nfirst\r\n");
    const QString b = writeReport(QStringLiteral("crash_report_20240102-111111.log"), "ostrel4 v4.0.0\r\nsecond\r\n");

    // A batch run keeps them for the next graphical start.
    offerCrashReports(false);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));

    QString details;
    bool sendEnabled = true;
    guitest::onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        details = box->detailedText();
        sendEnabled = box->button(QMessageBox::Yes)->isEnabled();
        guitest::screenshot(box, QStringLiteral("crash_offer_box"));
        box->button(QMessageBox::No)->click();
    });
    offerCrashReports(true);
    EXPECT_EQ(details.count(QStringLiteral("File: crash_report_")), 2) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("File: crash_report_20240101-101010.log\nostrel4 v4.0.0")))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("second")));
    // Without an address the reports cannot be sent.
    EXPECT_FALSE(sendEnabled);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
}

TEST(CrashReports, LargeReportIsShortenedInTheDetails)
{
    const QString big = writeReport(QStringLiteral("crash_report_20240103-000000.log"), QByteArray(50 << 20, 'x'));
    const QString details = crashReportDetails({big});
    EXPECT_LT(details.size(), (2 << 20));
    EXPECT_TRUE(details.contains(QStringLiteral("shortened")));
    QFile::remove(big);
}

// Code that a batch run runs and that faults (the --python script, a template's Python step) leaves a
// crash report, as the desktop does, in the folder the next start reads: a later run of the program
// counts it as kept for the next graphical start, and the offer of that start shows it.
TEST(CrashReports, BatchRunsWhoseCodeFaultsLeaveAReportTheNextStartOffers)
{
    // Reading address 0 faults in the C library, below the interpreter.
    const QString fault = QStringLiteral("import ctypes\nctypes.string_at(0)");
    QTemporaryDir work;
    const QString templateFile = work.filePath(QStringLiteral("fault.tpl"));
    {
        QFile file(templateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"J({"Actions": [{"Name": "step", "Type": "Python", "Settings": {"Code Source": "Code", "Code": "import ctypes\nctypes.string_at(0)"}}]})J");
    }
    const struct
    {
        const char* mode;
        QStringList arguments;
    } cases[] = {
        {"--python", {QStringLiteral("--python"), fault}},
        {"--template", {QStringLiteral("--template"), templateFile, QStringLiteral("--allow-template-code")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir home;
        const QProcessEnvironment environment = guitest::privateEnvironment(home.path());
        const guitest::ProgramRun run = guitest::runProgram(c.arguments, environment);
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(run.crashed) << run.exitCode << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("Sorry, ostrel4 has crashed. A log file was written to:")) << run.err.toStdString();

        QDir data(home.path() + QStringLiteral("/.local/share/ostrel-software/ostrel4"));
        const QStringList reports = data.entryList({QStringLiteral("crash_report_*.log")}, QDir::Files);
        ASSERT_EQ(reports.size(), 1);
        QFile report(data.absoluteFilePath(reports.first()));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QByteArray content = report.readAll();
        // The program's own name and version, the "v" once, and the signal by its own name.
        EXPECT_EQ(content.split('\n').value(0), ("ostrel4 " + appinfo::versionText() + "\r").toLatin1());
        EXPECT_FALSE(content.startsWith("ostrel4 vv"));
        EXPECT_EQ(content.split('\n').value(3), QByteArray("SIGSEGV (address not mapped)\r"));
        EXPECT_TRUE(content.contains("\nLog file contents:\n")) << content.left(2000).toStdString();

        // The next start in the same home finds it.
        const guitest::ProgramRun next =
            guitest::runProgram({QStringLiteral("--verbose"), QStringLiteral("--python"), QStringLiteral("pass")}, environment);
        ASSERT_TRUE(next.finished);
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        EXPECT_TRUE(next.err.contains("1 crash report(s) kept for the next graphical start.")) << next.err.toStdString();
        EXPECT_TRUE(data.exists(reports.first()));

        // The graphical start's offer shows it (this program's own report folder stands for the home's).
        const QString offered = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(offered);
        ASSERT_TRUE(QFile::copy(report.fileName(), offered + QLatin1Char('/') + reports.first()));
        QString details;
        guitest::onNextModal([&details](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            details = box->detailedText();
            box->button(QMessageBox::No)->click();
        });
        offerCrashReports(true);
        EXPECT_TRUE(details.contains(QStringLiteral("File: ") + reports.first())) << details.left(500).toStdString();
        EXPECT_TRUE(details.contains(QStringLiteral("SIGSEGV (address not mapped)")));
    }
}
