// Installs the program's crash handler and then faults as its argument says: null-write,
// int-division, recursion, abort, exception. A second argument is the version text the program
// states (the program's own form, "v4.0.0", when not given). The faulting functions are exported so
// that the report can name them.
#include "crashhandler.h"
#include "log/log.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#define CHILD_EXPORT extern "C" __attribute__((visibility("default"), noinline))

volatile int g_zero = 0;
volatile int* volatile g_null = nullptr;

CHILD_EXPORT void crashByNullWrite()
{
    *g_null = 42;
}

CHILD_EXPORT int crashByIntegerDivision(int value)
{
    return value / g_zero;
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
CHILD_EXPORT int crashByRecursion(int depth)
{
    volatile char pad[512];
    pad[0] = char(depth);
    return crashByRecursion(depth + 1) + pad[0];
}

CHILD_EXPORT void crashByAbort()
{
    std::abort();
}

CHILD_EXPORT void crashByException()
{
    throw std::runtime_error("nobody catches this");
}

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel4"));
    QCoreApplication::setApplicationVersion(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("v4.0.0"));
    QCoreApplication app(argc, argv);
    OvLog().information(QStringLiteral("child log marker before the fault"));
    installCrashHandler(QString(), &finishCrashReport);
    const char* mode = argc > 1 ? argv[1] : "";
    if (!strcmp(mode, "null-write"))
        crashByNullWrite();
    else if (!strcmp(mode, "int-division"))
        return crashByIntegerDivision(7);
    else if (!strcmp(mode, "recursion"))
        return crashByRecursion(0);
    else if (!strcmp(mode, "abort"))
        crashByAbort();
    else if (!strcmp(mode, "exception"))
        crashByException();
    return 3;
}
