/*
 * Runs the fixture script once, opens the files it writes through the library's own readers, and
 * captures what those readers log or print. Tests usually enter through processed(), which gets
 * the path from fixture() and silences processShots() with standardOutput(). The capture helpers
 * swap process-wide state, the Qt message handler and the buffer of std::cout, and put it back
 * when their scope ends.
 */
#pragma once

#include "libs/libsfile.h"
#include "libs/spectrum.h"
#include "testenv.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace libstest {

// The LIBS files of make_libs_files.py, written once per test program with Debian's h5py.
inline QString fixture(const QString& name)
{
    static QTemporaryDir dir;
    static const bool written = [] {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {ostreltest::sourceDir() + QStringLiteral("/tests/core/libs/make_libs_files.py"), dir.path()});
        const bool ok = python.waitForFinished(120000) && python.exitStatus() == QProcess::NormalExit &&
                        python.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << "the fixture script failed: " << python.readAllStandardError().toStdString();
        return ok;
    }();
    // The lambda reports the script's error once; this check also fails each later test that asks
    // for a fixture.
    EXPECT_TRUE(written);
    return dir.filePath(name);
}

// Collects the file readers' debug messages while it lives (the category is off by default).
class DebugCapture
{
public:
    DebugCapture()
    {
        QMutexLocker lock(&mutex());
        messages().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.files.debug=true"));
        m_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    QStringList all() const
    {
        QMutexLocker lock(&mutex());
        return messages();
    }
    // Counts messages, not occurrences: a message holding the text twice adds 1. all() takes the
    // lock and returns a copy, so the mutex, which is not recursive, must not be held here.
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& m : all())
            n += m.contains(part) ? 1 : 0;
        return n;
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    // Qt takes a plain function pointer, so the handler is static and its list is shared: a new
    // capture empties it, even while another lives. Messages of other categories are dropped
    // meanwhile.
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QByteArray(context.category) == "ostrel.files") {
            QMutexLocker lock(&mutex());
            messages().append(message);
        }
    }

    QtMessageHandler m_previous = nullptr;
};

// What a call wrote to standard output; standard output is restored also when the call throws.
template <typename F>
std::string standardOutput(F f)
{
    std::ostringstream captured;
    // Declared after the buffer and so destroyed before it: std::cout is not left pointing at a
    // dead buffer.
    struct Restore
    {
        std::streambuf* old;
        ~Restore() { std::cout.rdbuf(old); }
    } restore{std::cout.rdbuf(captured.rdbuf())};
    f();
    return captured.str();
}

// A reader of a fixture with its shot tables read.
inline QSharedPointer<LIBS::LIBSFile> processed(const QString& name)
{
    // ASSERT macros need a void function, so a failed open is recorded and the null pointer
    // returned; callers must check it.
    QSharedPointer<LIBS::LIBSFile> file = LIBS::LIBSFile::fromPath(fixture(name));
    EXPECT_TRUE(file);
    if (file) {
        EXPECT_TRUE(file->isValid());
        standardOutput([&] { file->processShots(); });
    }
    return file;
}

// Gives the first match, or null with a recorded failure.
inline QSharedPointer<LIBS::Pattern> patternNamed(const LIBS::LIBSFile& file, const QString& name)
{
    for (const auto& p : file.patterns())
        if (p->name == name)
            return p;
    ADD_FAILURE() << "no pattern " << name.toStdString();
    return {};
}

inline QSharedPointer<LIBS::Device> deviceNamed(const LIBS::LIBSFile& file, const QString& name)
{
    for (const auto& d : file.devices())
        if (d->name == name)
            return d;
    ADD_FAILURE() << "no device " << name.toStdString();
    return {};
}

// Widens elements to double, so integer and floating-point columns compare with the same expected
// vectors.
template <typename T>
std::vector<double> values(const T& column)
{
    return std::vector<double>(column.begin(), column.end());
}

} // namespace libstest
