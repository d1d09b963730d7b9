// Processing templates: the template file read into its steps, and the steps written back (steps of
// unknown kinds write the objects they were read from).
#include "fuzzsupport.h"

#include "processingtemplate.h"
#include "sessionmanager.h"

#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = ostrelfuzz::writeInput(data, size, QStringLiteral(".ptx"));
    try {
        ProcessingTemplate pt(Session().data());
        pt.read(path);
        pt.write(path);
    } catch (const std::exception&) {
    }
    return 0;
}
