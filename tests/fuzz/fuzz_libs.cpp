// LIBS spectra files: the format test, the reader and its shot tables.
#include "fuzzsupport.h"

#include "libs/libsfile.h"

#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = ostrelfuzz::writeInput(data, size, QStringLiteral(".h5"));
    LIBS::LIBSFile::isLIBSFile(path);
    const QSharedPointer<LIBS::LIBSFile> file = LIBS::LIBSFile::fromPath(path);
    if (file && file->isValid()) {
        try {
            file->processShots();
            for (LIBS::DeviceType type : file->deviceTypes()) {
                file->wavelength(type);
                file->darkSpectrum(type);
            }
        } catch (const std::exception&) {
        }
    }
    return 0;
}
