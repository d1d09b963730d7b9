// Vitesse raw runs: a run folder with its description "run.info" and one result file, both from the
// input (the description, then a line "%%integ%%", then the result file's bytes; without that line the
// whole input is the description), imported by the plug-in "VitesseRaw" into an emptied session.
#include "fuzzsupport.h"

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

const QString kPlugin = QStringLiteral("VitesseRaw");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    Plugins().findPlugins();
    if (!Plugins().importerMetaData().contains(kPlugin)) {
        std::fprintf(stderr, "The importer plug-in \"%s\" is not installed.\n", qPrintable(kPlugin));
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    static const QByteArray separator("\n%%integ%%\n");
    const int at = input.indexOf(separator);
    // The run's files are written anew each time.
    const QDir folder(ostrelfuzz::folderPath());
    const QString run = folder.filePath(QStringLiteral("run.info"));
    writeFile(run, at < 0 ? input : input.left(at));
    writeFile(folder.filePath(QStringLiteral("1.integ")), at < 0 ? QByteArray() : input.mid(at + separator.size()));
    try {
        Session().data()->reset();
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(kPlugin));
        importer->setFileName(run);
        if (importer->correctFormat()) importer->importData();
        QCoreApplication::processEvents();
        Session().data()->reset();
    } catch (const std::exception&) {
    }
    ostrelfuzz::endInput();
    return 0;
}
