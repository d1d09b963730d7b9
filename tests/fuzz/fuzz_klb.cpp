// KLB archives: the index, the data and log entries, the pattern metadata and the images.
#include "fuzzsupport.h"

#include "klb/klbfile.h"

#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = ostrelfuzz::writeInput(data, size, QStringLiteral(".klb"));
    try {
        KLBFile klb(path);
        klb.allNames();
        klb.dataFiles();
        const auto logs = klb.logFiles();
        if (!logs.isEmpty()) klb.mergeLogFilesIntoTemporaryFile(logs);
        klb.patternMetadata();
        for (const QString& name : klb.imageNames())
            klb.getImportedImage(name, 0);
        for (const QString& name : klb.sampleMapNames())
            klb.getSampleMap(name, 0);
    } catch (const std::exception&) {
    }
    return 0;
}
