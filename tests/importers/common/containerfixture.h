#pragma once

// What the tests of the container importers (folders, zip and KLB archives) share: a fixture folder of
// real instrument files in two formats, archives written by Python's zipfile, and listings of the file
// system to show that nothing was written outside a temporary folder.

#include "importerfixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QSet>

namespace containers {

inline QString agilent(const char* name)
{
    return outsideData() + QStringLiteral("/agilent/csv-2015/") + QLatin1String(name);
}

inline QString xseries()
{
    return fixture(QStringLiteral("xseries/threeruns.csv"));
}

inline bool copyFile(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

// Runs a Python script (Debian's interpreter) with the given arguments.
inline void python(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Zips a folder with a folder entry for every folder (the archive's top-level folder first), paths
// relative to the folder's parent when withRoot, else to the folder itself.
inline void zipFolder(const QString& folder, const QString& archive, bool withRoot)
{
    python(QStringLiteral("import os, sys, zipfile\n"
                          "src, out, root = sys.argv[1], sys.argv[2], sys.argv[3] == '1'\n"
                          "base = os.path.dirname(src) if root else src\n"
                          "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    for d, dirs, files in os.walk(src, followlinks=False):\n"
                          "        dirs.sort(); files.sort()\n"
                          "        rel = os.path.relpath(d, base)\n"
                          "        if rel != '.':\n"
                          "            z.writestr(rel + '/', b'')\n"
                          "        for f in files:\n"
                          "            p = os.path.join(d, f)\n"
                          "            if not os.path.islink(p):\n"
                          "                z.write(p, os.path.relpath(p, base))\n"),
           {folder, archive, withRoot ? QStringLiteral("1") : QStringLiteral("0")});
}

// Every path below a folder (folders included, links not followed).
inline QSet<QString> listing(const QString& folder)
{
    QSet<QString> paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.insert(it.next());
    return paths;
}

// The paths of the mass-spectrometer file records of the session, sorted.
inline QStringList recordPaths()
{
    QStringList paths;
    for (const auto& f : Session().data()->importedMassSpecFiles())
        paths << f->fileName();
    paths.sort();
    return paths;
}

// The debug entries of a run.
inline QStringList debugOf(const ImportRun& run)
{
    return run.logOf(LogEntry::Debug);
}

} // namespace containers

// Container tests read the Agilent exports with their date format.
class ContainerFixture : public ImporterFixture
{
protected:
    void SetUp() override
    {
        ImporterFixture::SetUp();
        set("agilentDateFormat", QStringLiteral("MMM dd yyyy hh mm ss"));
        set("agilentTimeLineOption", QStringLiteral("Use 'Acquired' Time"));
    }
};
