// Igor Pro packed experiments.
#include "fuzzsupport.h"

#include "igor/igorexperiment.h"

#include <QFile>

#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = ostrelfuzz::writeInput(data, size, QStringLiteral(".pxp"));
    try {
        const IgorExperiment experiment(QFile::encodeName(path).toStdString());
    } catch (const std::exception&) {
    }
    return 0;
}
