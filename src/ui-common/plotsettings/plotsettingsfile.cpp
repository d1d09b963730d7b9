/*
 * Writes and reads the plot-state map as a bare QDataStream, with checks strict enough to stand in
 * for a header. store() and load() handle the files and the error texts, while write() and read()
 * work on any device. Both directions go through prepare(), so they agree on the encoding.
 */
#include "plotsettings/plotsettingsfile.h"

#include "writers/outputfile.h"

#include <QDataStream>
#include <QFile>

#include <new>

namespace plotsettingsfile {

namespace {

// Stored files depend on these three settings: Qt's encoding varies with the stream version, so
// changing one makes existing files unreadable or misread.
void prepare(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    stream.setByteOrder(QDataStream::BigEndian);
}

// Returns false so that callers can report and leave in one statement; a null error drops the
// text.
bool fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

} // namespace

const QStringList& requiredKeys()
{
    static const QStringList keys{QStringLiteral("backgrounds"), QStringLiteral("bottom"), QStringLiteral("layers"),
                                  QStringLiteral("left"),        QStringLiteral("legend"), QStringLiteral("right"),
                                  QStringLiteral("size"),        QStringLiteral("tools"),  QStringLiteral("top")};
    return keys;
}

bool write(QIODevice* device, const QVariantMap& state)
{
    if (!device) return false;
    QDataStream stream(device);
    prepare(stream);
    stream << state;
    return stream.status() == QDataStream::Ok;
}

bool store(const QString& fileName, const QVariantMap& state, QString* error)
{
    SafeSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("Could not write the plot settings to %1: %2").arg(fileName, file.errorString()));
    if (!write(&file, state)) {
        // Cancelled before returning, so the partial data is never committed over the target.
        file.cancelWriting();
        return fail(error, QStringLiteral("Could not write the plot settings to %1: %2").arg(fileName, file.errorString()));
    }
    if (!file.commit())
        return fail(error, QStringLiteral("Could not write the plot settings to %1: %2").arg(fileName, file.errorString()));
    return true;
}

bool read(QIODevice* device, QVariantMap* state, QString* error)
{
    const QString notSettings = QStringLiteral("The file does not hold stored plot settings.");
    if (!device) return fail(error, notSettings);
    QDataStream stream(device);
    prepare(stream);
    QVariantMap map;
    try {
        stream >> map;
    } catch (const std::bad_alloc&) {
        // Qt's container readers reserve the counts a stream claims before reading the elements.
        return fail(error, notSettings);
    } catch (const std::exception&) {
        return fail(error, notSettings);
    }
    // A stream that holds the map plus one extra byte is refused too.
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) return fail(error, notSettings);
    for (const QString& key : requiredKeys())
        if (!map.contains(key)) return fail(error, notSettings);
    // Assigned only after every check, so a failed read leaves the caller's map untouched. A null
    // state turns the call into a mere check.
    if (state) *state = map;
    return true;
}

bool load(const QString& fileName, QVariantMap* state, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Could not open %1: %2").arg(fileName, file.errorString()));
    QString why;
    // Both arguments are substituted in one call, so a file name containing "%1" is not expanded
    // again.
    if (!read(&file, state, &why)) return fail(error, QStringLiteral("%1\n%2").arg(why, fileName));
    return true;
}

} // namespace plotsettingsfile
