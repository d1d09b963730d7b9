// A figure saved into a character device (made in the test's own folder; skipped where the system
// does not allow it), a named pipe with a reader and a symbolic link, in each of the file forms: the
// device stays a device, the pipe's reader gets the figure, the link stays a link and its target
// holds the figure.
#include "plotting/ostrelcustomplot.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

bool hasKind(const QString& path, mode_t kind)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

struct Form
{
    const char* suffix;
    QByteArray signature; // how each file form begins
};

// The forms' own signatures: PNG's eight bytes, PDF's header, SVG's XML declaration.
const Form kForms[] = {{"png", QByteArray("\x89PNG\r\n\x1a\n", 8)}, {"pdf", "%PDF-"}, {"svg", "<?xml"}};

class FigureTargets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plot.resize(300, 200);
        QCPGraph* g = plot.addGraph();
        g->setData({0, 1, 2}, {1, 3, 2});
        plot.rescaleAxes();
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
    OstrelCustomPlot plot;
};

TEST_F(FigureTargets, ADeviceIsWrittenAndStaysADevice)
{
    for (const Form& f : kForms) {
        const QString device = path(QStringLiteral("null.") + f.suffix);
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "no character device may be made here: " << std::strerror(errno);
        EXPECT_TRUE(plot.saveFigureTo(device)) << f.suffix;
        EXPECT_TRUE(hasKind(device, S_IFCHR)) << f.suffix << ": the device was replaced";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System).size(), 3);
}

TEST_F(FigureTargets, APipesReaderGetsTheFigure)
{
    for (const Form& f : kForms) {
        const QString pipe = path(QStringLiteral("pipe.") + f.suffix);
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0) << std::strerror(errno);
        QByteArray received;
        std::thread reader([&] {
            QFile in(pipe);
            if (in.open(QIODevice::ReadOnly)) received = in.readAll();
        });
        const bool saved = plot.saveFigureTo(pipe);
        // A save that never opened the pipe leaves the reader waiting: one empty writer ends it.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        reader.join();
        EXPECT_TRUE(saved) << f.suffix;
        EXPECT_TRUE(received.startsWith(f.signature)) << f.suffix << ": " << received.left(16).toHex().toStdString();
        EXPECT_TRUE(hasKind(pipe, S_IFIFO)) << f.suffix << ": the pipe was replaced";
    }
}

TEST_F(FigureTargets, ALinkStaysALinkAndItsTargetHoldsTheFigure)
{
    QDir().mkpath(path("real"));
    for (const Form& f : kForms) {
        const QString name = QStringLiteral("figure.") + f.suffix;
        QFile old(path("real/" + name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older figure");
        old.close();
        ASSERT_TRUE(QFile::link("real/" + name, path(name)));
        EXPECT_TRUE(plot.saveFigureTo(path(name))) << f.suffix;
        EXPECT_TRUE(hasKind(path(name), S_IFLNK)) << f.suffix << ": the link was replaced";
        QFile in(path("real/" + name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_TRUE(in.readAll().startsWith(f.signature)) << f.suffix;
    }
    // Nothing was left beside the figures.
    EXPECT_EQ(QDir(path("real")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

} // namespace
