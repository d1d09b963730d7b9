// One importer plug-in, chosen by its name in OSTREL_FUZZ_IMPORTER (the session files are the
// plug-in "HDFSessionImporter"): its format test, then its import into an emptied session. The input
// file takes the first extension the plug-in accepts, or OSTREL_FUZZ_SUFFIX. Every input also goes
// through the quote rewrite the delimited readers parse after: an input that a second rewrite
// changes ends the run (abort), so the fuzzer keeps it.
#include "fuzzsupport.h"

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "io/delimitedtextreader.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

QString pluginName;
QString suffix;

// The rewrite reads each record alone: rewritten again, its text stays as it is.
void checkRewriteSettles(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    for (const char separator : {',', ';', '\t'}) {
        DelimitedTextReader once(input);
        once.unquoteFields(separator);
        DelimitedTextReader twice(once.text());
        twice.unquoteFields(separator);
        if (twice.text() != once.text()) {
            std::fprintf(stderr, "a second quote rewrite (separator %d) changed the text\n", int(separator));
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    pluginName = qEnvironmentVariable("OSTREL_FUZZ_IMPORTER");
    Plugins().findPlugins();
    std::unique_ptr<AbstractImporter> probe;
    try {
        probe.reset(Plugins().createImporter(pluginName));
    } catch (const std::exception&) {
    }
    if (!probe) {
        std::fprintf(stderr, "OSTREL_FUZZ_IMPORTER names no importer plug-in: \"%s\"; installed:\n",
                     qPrintable(pluginName));
        for (const QString& name : Plugins().importerMetaData().keys())
            std::fprintf(stderr, "  %s\n", qPrintable(name));
        std::exit(2);
    }
    suffix = qEnvironmentVariable("OSTREL_FUZZ_SUFFIX");
    if (suffix.isEmpty()) suffix = probe->acceptedFileExtensions().section(QLatin1Char(';'), 0, 0).toLower();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkRewriteSettles(data, size);
    const QString path = ostrelfuzz::writeInput(data, size, suffix);
    try {
        Session().data()->reset();
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(pluginName));
        importer->setFileName(path);
        if (importer->correctFormat()) importer->importData();
        QCoreApplication::processEvents();
        Session().data()->reset();
    } catch (const std::exception&) {
    }
    ostrelfuzz::endInput();
    return 0;
}
