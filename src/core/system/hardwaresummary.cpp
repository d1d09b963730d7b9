#include "system/hardwaresummary.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>

#include <hwloc.h>
#include <sys/utsname.h>

#include <limits>

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// "key: value" or "KEY=value" lines into a map (first occurrence wins).
QHash<QString, QString> keyValues(const QString& text, QChar separator)
{
    QHash<QString, QString> map;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(separator);
        if (at <= 0)
            continue;
        const QString key = line.left(at).trimmed();
        QString value = line.mid(at + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (!map.contains(key))
            map.insert(key, value);
    }
    return map;
}

// The numbers of a version text ("6.1.0-18-amd64" gives 6, 1, 0, 18); missing ones are 0.
QList<quint64> versionNumbers(const QString& text, int count)
{
    QList<quint64> numbers;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    auto it = digits.globalMatch(text);
    while (it.hasNext() && numbers.size() < count)
        numbers.append(it.next().captured(0).toULongLong());
    while (numbers.size() < count)
        numbers.append(0);
    return numbers;
}

quint64 meminfoBytes(const QHash<QString, QString>& meminfo, const char* key)
{
    return meminfo.value(QLatin1String(key)).split(QLatin1Char(' ')).value(0).toULongLong() * 1024ull;
}

struct CpuFacts {
    int logical = 0;
    int physical = 0;
    int packages = 0;
    QString model;
    QString vendor;
    quint64 frequency = 0;
    QStringList flags;
};

CpuFacts cpuFacts()
{
    CpuFacts cpu;
    hwloc_topology_t topology;
    if (hwloc_topology_init(&topology) == 0) {
        if (hwloc_topology_load(topology) == 0) {
            cpu.logical = hwloc_get_nbobjs_by_type(topology, HWLOC_OBJ_PU);
            cpu.physical = hwloc_get_nbobjs_by_type(topology, HWLOC_OBJ_CORE);
            cpu.packages = hwloc_get_nbobjs_by_type(topology, HWLOC_OBJ_PACKAGE);
            if (hwloc_obj_t package = hwloc_get_obj_by_type(topology, HWLOC_OBJ_PACKAGE, 0)) {
                if (const char* model = hwloc_obj_get_info_by_name(package, "CPUModel"))
                    cpu.model = QString::fromUtf8(model);
                if (const char* vendor = hwloc_obj_get_info_by_name(package, "CPUVendor"))
                    cpu.vendor = QString::fromUtf8(vendor);
            }
        }
        hwloc_topology_destroy(topology);
    }
    const auto info = keyValues(readText(QStringLiteral("/proc/cpuinfo")), QLatin1Char(':'));
    if (cpu.model.isEmpty())
        cpu.model = info.value(QStringLiteral("model name"));
    if (cpu.vendor.isEmpty())
        cpu.vendor = info.value(QStringLiteral("vendor_id"));
    const QString maxKHz = readText(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")).trimmed();
    cpu.frequency = !maxKHz.isEmpty() ? maxKHz.toULongLong() * 1000ull
                                      : quint64(info.value(QStringLiteral("cpu MHz")).toDouble() * 1e6);
    cpu.flags = info.value(QStringLiteral("flags")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return cpu;
}

QString gpuVendor(const QString& pciId)
{
    static const QHash<QString, QString> vendors = {
        {QStringLiteral("0x8086"), QStringLiteral("Intel")},     {QStringLiteral("0x1002"), QStringLiteral("AMD")},
        {QStringLiteral("0x1022"), QStringLiteral("AMD")},       {QStringLiteral("0x10de"), QStringLiteral("NVidia")},
        {QStringLiteral("0x1414"), QStringLiteral("Microsoft")}, {QStringLiteral("0x5143"), QStringLiteral("Qualcomm")},
        {QStringLiteral("0x106b"), QStringLiteral("Apple")}};
    return vendors.value(pciId.trimmed().toLower(), QStringLiteral("Unknown"));
}

} // namespace

std::uint64_t ostrelMemory()
{
    const auto status = keyValues(readText(QStringLiteral("/proc/self/status")), QLatin1Char(':'));
    if (!status.contains(QStringLiteral("VmRSS")))
        return std::numeric_limits<std::uint64_t>::max();
    return meminfoBytes(status, "VmRSS") / 1000000ull;
}

std::uint64_t totalMemory()
{
    return meminfoBytes(keyValues(readText(QStringLiteral("/proc/meminfo")), QLatin1Char(':')), "MemTotal");
}

QString hardwareSummary()
{
    const auto meminfo = keyValues(readText(QStringLiteral("/proc/meminfo")), QLatin1Char(':'));
    const quint64 mb = 1048576ull;
    const quint64 physicalTotal = meminfoBytes(meminfo, "MemTotal");
    const quint64 physicalFree = meminfoBytes(meminfo, "MemAvailable");
    const quint64 virtualTotal = physicalTotal + meminfoBytes(meminfo, "SwapTotal");
    const quint64 virtualFree = physicalFree + meminfoBytes(meminfo, "SwapFree");

    utsname uts{};
    const bool haveUname = uname(&uts) == 0;
    const QString kernelName = haveUname ? QString::fromUtf8(uts.sysname) : QString();
    const QString kernelVariant = kernelName == QLatin1String("Linux")    ? QStringLiteral("Linux")
                                  : kernelName == QLatin1String("Darwin") ? QStringLiteral("Darwin")
                                                                          : QStringLiteral("Unknown");
    const QList<quint64> kernel = versionNumbers(haveUname ? QString::fromUtf8(uts.release) : QString(), 4);
    const auto osRelease = keyValues(readText(QStringLiteral("/etc/os-release")), QLatin1Char('='));
    const QList<quint64> osVersion = versionNumbers(osRelease.value(QStringLiteral("VERSION_ID")), 4);
    const CpuFacts cpu = cpuFacts();

    QString os = QStringLiteral("Operating System:\n");
    os += QStringLiteral("  Name: %1\n").arg(osRelease.value(QStringLiteral("NAME"), kernelName));
    os += QStringLiteral("  Full name: %2\n").arg(osRelease.value(QStringLiteral("PRETTY_NAME"), kernelName));
    os += QStringLiteral("  Version: %1.%2.%3 (%4)\n").arg(osVersion[0]).arg(osVersion[1]).arg(osVersion[2]).arg(osVersion[3]);
    os += QStringLiteral("  Kernel variant: %1\n").arg(kernelVariant);
    os += QStringLiteral("  Kernel version: %1.%2.%3 (%4)\n").arg(kernel[0]).arg(kernel[1]).arg(kernel[2]).arg(kernel[3]);

    QString memory = QStringLiteral("Memory:\n");
    memory += QStringLiteral("  Physical: Total = %1 MB, Available = %2 MB\n").arg(physicalTotal / mb).arg(physicalFree / mb);
    memory += QStringLiteral("  Virtual: Total = %3 MB, Available = %4 MB\n").arg(virtualTotal / mb).arg(virtualFree / mb);
    memory += QStringLiteral("  Used by ostrel: %1 MB\n").arg(ostrelMemory());

    QString displays = QStringLiteral("Displays:\n");
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        int index = 0;
        for (QScreen* screen : QGuiApplication::screens()) {
            displays += QStringLiteral("  # %1\n").arg(index++);
            displays += QStringLiteral("    Resolution: %1 x %2\n").arg(screen->size().width()).arg(screen->size().height());
            displays += QStringLiteral("    DPI: %1\n").arg(qRound(screen->logicalDotsPerInch()));
            displays += QStringLiteral("    Depth: %1\n").arg(screen->depth());
            displays += QStringLiteral("    Refresh rate: %1\n").arg(screen->refreshRate(), 0, 'g', 6);
        }
    }

    QString processor = QStringLiteral("CPU:\n");
    processor += QStringLiteral("  # Logical: %1\n").arg(cpu.logical);
    processor += QStringLiteral("  # Physical: %1\n").arg(cpu.physical);
    processor += QStringLiteral("  # Packages: %1\n").arg(cpu.packages);
    processor += QStringLiteral("  Modal name: %1\n").arg(cpu.model);
    processor += QStringLiteral("  Vendor: %1\n").arg(cpu.vendor);
    processor += QStringLiteral("  Frequency: %1\n").arg(cpu.frequency);
    const std::pair<const char*, const char*> features[] = {
        {"  3D-now!: %1\n", "3dnow"}, {"  MMX: %1\n", "mmx"},     {"  MMX ext: %1\n", "mmxext"},
        {"  SSE: %1\n", "sse"},       {"  SSE2: %1\n", "sse2"},   {"  SSE3: %1\n", "pni"},
        {"  SSSE3: %1\n", "ssse3"},   {"  SSE4a: %1\n", "sse4a"}, {"  SSE41: %1\n", "sse4_1"},
        {"  SSE42: %1\n", "sse4_2"},  {"  AVX: %1\n", "avx"},     {"  AVX2: %1\n", "avx2"},
        {"  AVX512: %1\n", "avx512f"}};
    for (const auto& [format, flag] : features)
        processor += QString::fromLatin1(format).arg(cpu.flags.contains(QLatin1String(flag)) ? 1 : 0);

    QString gpus = QStringLiteral("GPU:\n");
    const QDir drm(QStringLiteral("/sys/class/drm"));
    static const QRegularExpression card(QStringLiteral("^card\\d+$"));
    int index = 0;
    for (const QString& name : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!card.match(name).hasMatch())
            continue;
        const QString device = drm.filePath(name) + QStringLiteral("/device/");
        const auto uevent = keyValues(readText(device + QStringLiteral("uevent")), QLatin1Char('='));
        QString label = readText(device + QStringLiteral("label")).trimmed();
        if (label.isEmpty())
            label = uevent.value(QStringLiteral("DRIVER"));
        gpus += QStringLiteral("  # %1\n").arg(index++);
        gpus += QStringLiteral("    Vendor: %1\n").arg(gpuVendor(readText(device + QStringLiteral("vendor"))));
        gpus += QStringLiteral("    Name: %1\n").arg(label);
        gpus += QStringLiteral("    RAM: %1 B\n").arg(readText(device + QStringLiteral("mem_info_vram_total")).trimmed().toULongLong());
        gpus += QStringLiteral("    Cache: %1 B\n").arg(0);
        gpus += QStringLiteral("    Max freq.: %1 Hz\n").arg(0);
    }

    return os + memory + displays + processor + gpus;
}
