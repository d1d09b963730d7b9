#include "importer/abstractimporter.h"

#include "io/importsettings.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "sessionmanager.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QtConcurrent>

#include <exception>

AbstractImporter::AbstractImporter(QString machineName)
    : QObject(nullptr), m_machineName(std::move(machineName)),
      m_fileMetaData(std::make_unique<ImportedFileMetaData>())
{
}

AbstractImporter::~AbstractImporter()
{
    if (m_future.isRunning()) {
        // Only an importer made without OstrelPlugin::newInstance gets here during a run: its derived
        // part is already gone while the pool thread may still use it.
        qCWarning(lcPlugins) << "Importer" << metaObject()->className() << "destroyed while its import runs";
        OvLog().errorWithOrigin(tr("An importer of %1 was deleted while its import ran; delete importers with "
                                   "deleteLaterWhenDone().")
                                    .arg(m_fileName),
                                OV_ORIGIN);
        // A run that has not started yet must not be started here: the derived part is gone.
        m_future.cancel();
        if (m_future.isStarted()) m_future.waitForFinished();
    }
}

QFutureWatcher<void>& AbstractImporter::watcher()
{
    if (!m_watcher)
        m_watcher = std::make_unique<QFutureWatcher<void>>();
    return *m_watcher;
}

void AbstractImporter::waitForPoolRun()
{
    if (!m_future.isRunning())
        return;
    // A run still queued ends at once; one that runs is waited for.
    m_future.cancel();
    m_future.waitForFinished();
}

QString AbstractImporter::acceptedFileExtensions()
{
    return QString();
}

void AbstractImporter::deleteLaterWhenDone()
{
    if (m_future.isRunning())
        connect(&watcher(), &QFutureWatcherBase::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        deleteLater();
}

void AbstractImporter::importDataAsync()
{
    const bool multithreaded = QSettings().value(QStringLiteral("Multithreading/Importers"), false).toBool();
    if (multithreaded) {
        // The task is registered here, on the calling thread, before the pool thread starts: the
        // task() signal the run emits arrives queued, and until then the session must already know
        // that its data are in use (a new session is refused while tasks run).
        Session().registerTask(this);
        if (!m_clearsTaskAtEnd) {
            connect(&watcher(), &QFutureWatcherBase::finished, this, [this]() { Session().clearTask(this); });
            m_clearsTaskAtEnd = true;
        }
        m_future = QtConcurrent::run([this]() { runOnPool(); });
        watcher().setFuture(m_future);
        return;
    }
    importData();
}

void AbstractImporter::runOnPool()
{
    QString what;
    try {
        importData();
        return;
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = tr("unknown error");
    }
    OvLog().errorWithOrigin(tr("The import of %1 by %2 failed: %3")
                                .arg(m_fileName, QString::fromUtf8(metaObject()->className()), what),
                            OV_ORIGIN);
    setFailed();
    emit finished();
}

namespace {

// One field of a date-time pattern: a run of one pattern letter, an AM/PM marker, a quoted text or a
// single separator character.
struct PatternSection
{
    enum Kind { Number, Name, AmPm, Zone, Literal };
    Kind kind = Literal;
    QString text;
};

QList<PatternSection> splitPattern(const QString& format)
{
    QList<PatternSection> sections;
    int i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        PatternSection section;
        if (c == QLatin1Char('\'')) {
            const int end = format.indexOf(QLatin1Char('\''), i + 1);
            const int stop = end < 0 ? format.size() : end + 1;
            section.text = format.mid(i, stop - i);
            i = stop;
        } else if (QStringLiteral("dMyhHmszt").contains(c)) {
            int j = i;
            while (j < format.size() && format.at(j) == c)
                ++j;
            section.text = format.mid(i, j - i);
            if (c == QLatin1Char('t'))
                section.kind = PatternSection::Zone;
            else if ((c == QLatin1Char('d') || c == QLatin1Char('M')) && section.text.size() >= 3)
                section.kind = PatternSection::Name;
            else
                section.kind = PatternSection::Number;
            i = j;
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            const bool two = i + 1 < format.size() && format.at(i + 1).toLower() == QLatin1Char('p');
            section.kind = PatternSection::AmPm;
            section.text = format.mid(i, two ? 2 : 1);
            i += section.text.size();
        } else {
            section.text = c;
            ++i;
        }
        sections.append(section);
    }
    return sections;
}

bool isFillable(const PatternSection& s)
{
    return s.kind == PatternSection::Number &&
           (s.text.startsWith(QLatin1Char('s')) || s.text.startsWith(QLatin1Char('z')));
}

int nominalWidth(const QString& field)
{
    if (field == QLatin1String("yyyy")) return 4;
    if (field.startsWith(QLatin1Char('z'))) return 3;
    return 2;
}

} // namespace

QPair<QString, QString> AbstractImporter::normaliseTimeStamp(const QString& timeStamp, const QString& format)
{
    const QString text = timeStamp.trimmed();
    const QList<PatternSection> sections = splitPattern(format);
    const QPair<QString, QString> unchanged(text, format);

    // The first field after section k that is not a separator, or -1.
    const auto nextField = [&sections](int k) {
        for (int i = k + 1; i < sections.size(); ++i)
            if (sections.at(i).kind != PatternSection::Literal) return i;
        return -1;
    };

    QString outText;
    QString outFormat;
    int pos = 0;
    // Set when the text lacks the seconds (or the fraction): separators and fields are supplied
    // until the next field the text does hold.
    bool filling = false;
    // Set after a supplied field: the separator that follows it is supplied too when the text does
    // not hold it (a missing "ss" between "mm" and an AM/PM marker).
    bool supplied = false;
    for (int k = 0; k < sections.size(); ++k) {
        const PatternSection& s = sections.at(k);
        outFormat += s.kind == PatternSection::Number && s.text == QLatin1String("yy") ? QString() : s.text;
        switch (s.kind) {
        case PatternSection::Literal: {
            const bool quoted = s.text.startsWith(QLatin1Char('\''));
            const QString literal = quoted ? s.text.mid(1, s.text.size() - 2) : s.text;
            if (filling) {
                outText += literal;
            } else if (!quoted && literal.at(0).isSpace() && pos < text.size() && text.at(pos).isSpace()) {
                while (pos < text.size() && text.at(pos).isSpace())
                    ++pos;
                outText += literal;
            } else if (text.midRef(pos).startsWith(literal)) {
                outText += literal;
                pos += literal.size();
            } else if (supplied) {
                outText += literal;
            } else {
                const int field = nextField(k);
                if (field < 0 || !isFillable(sections.at(field))) return unchanged;
                outText += literal;
                filling = true;
            }
            break;
        }
        case PatternSection::Number: {
            if (filling) {
                if (!isFillable(s)) return unchanged;
                outText += QString(s.text == QLatin1String("z") ? 1 : nominalWidth(s.text), QLatin1Char('0'));
                const int field = nextField(k);
                filling = field >= 0 && isFillable(sections.at(field));
                supplied = true;
                break;
            }
            const bool adjacentNumber =
                k + 1 < sections.size() && sections.at(k + 1).kind == PatternSection::Number;
            // Fields written without a separator between them are read by their width.
            const int limit = adjacentNumber ? pos + nominalWidth(s.text) : int(text.size());
            int end = pos;
            while (end < text.size() && end < limit && text.at(end).isDigit())
                ++end;
            QString digits = text.mid(pos, end - pos);
            if (digits.isEmpty()) {
                if (!isFillable(s)) return unchanged;
                // The text stops (or goes on with something else) where the seconds would be.
                outText += QString(s.text == QLatin1String("z") ? 1 : nominalWidth(s.text), QLatin1Char('0'));
                supplied = true;
                break;
            }
            pos = end;
            supplied = false;
            const QString& f = s.text;
            if (f == QLatin1String("yy")) {
                if (digits.size() <= 2) {
                    const int year = digits.toInt();
                    digits = QString::number(year < 80 ? 2000 + year : 1900 + year);
                    outFormat += QStringLiteral("yyyy");
                } else {
                    outFormat += f;
                }
            } else if (!adjacentNumber) {
                if (f.size() == 2 && digits.size() == 1)
                    digits.prepend(QLatin1Char('0'));
                else if (f == QLatin1String("zzz"))
                    digits = digits.leftJustified(3, QLatin1Char('0'), true);
            }
            outText += digits;
            // A fraction of a second that the pattern leaves out is read as milliseconds.
            if (f.startsWith(QLatin1Char('s')) && !adjacentNumber && pos + 1 < text.size() &&
                text.at(pos) == QLatin1Char('.') && text.at(pos + 1).isDigit() &&
                !(k + 1 < sections.size() && sections.at(k + 1).text == QLatin1String("."))) {
                int fractionEnd = pos + 1;
                while (fractionEnd < text.size() && text.at(fractionEnd).isDigit())
                    ++fractionEnd;
                outText += QLatin1Char('.') +
                           text.mid(pos + 1, fractionEnd - pos - 1).leftJustified(3, QLatin1Char('0'), true);
                outFormat += QStringLiteral(".zzz");
                pos = fractionEnd;
            }
            break;
        }
        case PatternSection::Name:
        case PatternSection::AmPm: {
            int end = pos;
            while (end < text.size() && text.at(end).isLetter())
                ++end;
            if (end == pos) return unchanged;
            outText += text.midRef(pos, end - pos);
            pos = end;
            supplied = false;
            break;
        }
        case PatternSection::Zone: {
            int end = pos;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            outText += text.midRef(pos, end - pos);
            pos = end;
            break;
        }
        }
    }
    // Whatever is left over stays, so that the parser rejects it.
    outText += text.midRef(pos);
    return qMakePair(outText, outFormat);
}

namespace {

struct FixedLayout
{
    const char* format;
    const char* leadingZeroPattern; // when the first part of the text begins with "0"
    const char* otherPattern;
};

// The layouts instruments write, tested in this order.
const FixedLayout kFixedLayouts[] = {
    {"dd MM yyyy hh mm ss", "dd MM yyyy hh mm ss", "d MM yyyy hh mm ss"},
    {"MM dd yyyy hh mm ss", "MM dd yyyy hh mm ss", "M dd yyyy hh mm ss"},
    {"yyyy MM dd hh mm ss", "yyyy MM dd hh mm ss", "yyyy MM dd hh mm ss"},
    {"yyyy dd MM hh mm ss", "yyyy dd MM hh mm ss", "yyyy dd MM hh mm ss"},
    {"dd MMMM yyyy hh mm ss", "dd MMMM yyyy hh mm ss", "dd MMMM yyyy hh mm ss"},
    {"MMMM dd yyyy hh mm ss", "MMMM dd yyyy hh mm ss", "MMMM dd yyyy hh mm ss"},
    {"MMM dd yyyy hh mm ss", "MMM dd yyyy hh mm ss", "MMM dd yyyy hh mm ss"},
    {"dd MMM yyyy hh mm ss", "dd MMM yyyy h mm ss", "dd MMM yyyy h mm ss"},
};

QDateTime parse(const QLocale& locale, const QString& timeStamp, const QString& pattern)
{
    const QPair<QString, QString> normal = AbstractImporter::normaliseTimeStamp(timeStamp, pattern);
    return locale.toDateTime(normal.first, normal.second);
}

} // namespace

QDateTime AbstractImporter::convertTimeStamp(const QString& timeStamp, const QString& format)
{
    static const QRegularExpression amPm(QStringLiteral("(?i).*[A|P]M$"));
    const QString text = timeStamp.trimmed();
    const bool ap = amPm.match(text).hasMatch();
    const QString apSuffix = ap ? QStringLiteral(" AP") : QString();

    const int language = ImportSettings::value(QStringLiteral("ImportLocale"), int(QLocale::English)).toInt();
    const QLocale locale(QLocale::Language(language), QLocale::AnyCountry);

    for (const FixedLayout& layout : kFixedLayouts) {
        if (format != QLatin1String(layout.format)) continue;
        const bool leadingZero = text.section(QLatin1Char(' '), 0, 0).startsWith(QLatin1Char('0'));
        const QString pattern = QLatin1String(leadingZero ? layout.leadingZeroPattern : layout.otherPattern);
        return parse(locale, text, pattern + apSuffix);
    }

    // A pattern that already holds an AM/PM marker does not get a second one.
    static const QRegularExpression hasMarker(QStringLiteral("(^|[^A-Za-z])[Aa][Pp]?($|[^A-Za-z])"));
    const QString pattern = hasMarker.match(format).hasMatch() ? format : format + apSuffix;
    const QDateTime result = parse(locale, text, pattern);
    if (!result.isValid())
        OvLog().error(
            tr("Could not process the date/time stamp %1 with the format string %2.").arg(timeStamp, format),
            QDateTime::currentDateTime());
    return result;
}

#include "moc_abstractimporter.cpp"
