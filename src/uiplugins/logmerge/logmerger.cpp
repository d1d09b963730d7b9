#include "logmerger.h"
#include "commonui/commonui.h"

#include "io/delimitedtextreader.h"
#include "log/log.h"
#include "system/unattended.h"
#include "writers/outputfile.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace {

QByteArray withoutLineEnding(const QByteArray& line)
{
    int n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return line.left(n);
}

// Reads n decimal digits; false on anything else.
bool digits(const char*& p, const char* end, int n, int* value)
{
    int v = 0;
    for (int i = 0; i < n; ++i, ++p) {
        if (p >= end || *p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
    }
    *value = v;
    return true;
}

bool expect(const char*& p, const char* end, char c)
{
    if (p >= end || *p != c)
        return false;
    ++p;
    return true;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("Logmerge", text);
}

} // namespace

bool LogMerger::parseTime(const char* text, int size, qint64* msecs)
{
    const char* p = text;
    const char* end = text + size;
    int y, mo, d, h, mi, s, ms;
    if (!digits(p, end, 4, &y) || !expect(p, end, '-') || !digits(p, end, 2, &mo) || !expect(p, end, '-') ||
        !digits(p, end, 2, &d) || !expect(p, end, ' '))
        return false;
    // The hour has one or two digits.
    if (!digits(p, end, 1, &h))
        return false;
    if (p < end && *p >= '0' && *p <= '9') {
        h = h * 10 + (*p - '0');
        ++p;
    }
    if (!expect(p, end, ':') || !digits(p, end, 2, &mi) || !expect(p, end, ':') || !digits(p, end, 2, &s) ||
        !expect(p, end, '.') || !digits(p, end, 3, &ms) || p != end)
        return false;
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    const qint64 day = QDate(y, mo, d).toJulianDay();
    *msecs = ((day * 24 + h) * 60 + mi) * 60000LL + s * 1000LL + ms;
    return true;
}

QStringList LogMerger::columnNames(const QByteArray& header)
{
    // Names are compared as read: quoted or not, blanks around them left out.
    QStringList names = DelimitedTextReader::splitText(QString::fromUtf8(withoutLineEnding(header)));
    for (QString& name : names)
        name = name.trimmed();
    return names;
}

LogMerger::Report LogMerger::merge(const QStringList& inputs, const QString& output)
{
    Report report;
    QByteArray header;
    std::vector<LogLine> rows;
    for (const QString& path : inputs) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            report.unreadable << path;
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        ++report.filesRead;
        if (bytes.isEmpty())
            continue;
        // Rows are records: a quoted comment that holds line breaks keeps its lines in its row.
        const DelimitedTextReader text(bytes, DelimitedTextReader::LineBreak::LineFeed);
        // Lines first to last as the file holds them, with the line break that follows them.
        const auto recordBytes = [&](int firstLine, int lastLine) {
            const std::string_view from = text.rawLine(firstLine);
            const std::string_view to = text.rawLine(lastLine);
            const size_t size = size_t(to.data() + to.size() - from.data()) + (text.hasLineBreak(lastLine) ? 1 : 0);
            return QByteArray(from.data(), int(size));
        };
        const int headerLast = text.recordEnd(0, ',');
        const QByteArray first = recordBytes(0, headerLast);
        const QByteArray ending = first.endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
        if (header.isEmpty()) {
            header = first;
            if (!header.endsWith('\n'))
                header += ending;
            report.headerFile = path;
        } else if (columnNames(first) != columnNames(header)) {
            // Rows of another column layout would corrupt the combined file.
            report.differentHeaders << path;
            continue;
        }
        int number = 0;
        std::vector<std::string_view> fields;
        for (int i = headerLast + 1; i < text.lineCount(); ++i) {
            const int last = text.recordEnd(i, ',');
            // The empty text after the file's final line break is no row.
            if (last == text.lineCount() - 1 && text.rawLine(last).empty() && i == last)
                break;
            LogLine row;
            row.line = recordBytes(i, last);
            if (!text.hasLineBreak(last))
                row.line += ending;
            row.lineNumber = ++number;
            DelimitedTextReader::splitFields(text.record(i, last), ',', fields);
            row.valid = parseTime(fields.front().data(), int(fields.front().size()), &row.time);
            if (!row.valid)
                ++report.badTimeStamps;
            rows.push_back(std::move(row));
            i = last;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LogLine& a, const LogLine& b) {
        if (a.valid != b.valid)
            return a.valid;
        if (!a.valid)
            return false;
        if (a.time != b.time)
            return a.time < b.time;
        return a.lineNumber < b.lineNumber;
    });
    report.rows = int(rows.size());
    // Leaving a file out would give a combined log that silently lacks its rows: nothing is written.
    if (!report.differentHeaders.isEmpty())
        return report;

    SafeSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly)) {
        report.writeError = out.errorString();
        return report;
    }
    bool ok = out.write(header) == header.size();
    for (const LogLine& row : rows)
        ok = ok && out.write(row.line) == row.line.size();
    if (!ok) {
        report.writeError = out.errorString();
        out.cancelWriting();
        return report;
    }
    if (!out.commit()) {
        report.writeError = out.errorString();
        return report;
    }
    report.written = true;
    return report;
}

bool LogMerger::Report::hasProblems() const
{
    return !written || !unreadable.isEmpty() || !differentHeaders.isEmpty() || badTimeStamps > 0;
}

QString LogMerger::Report::summary(const QString& outputPath) const
{
    QStringList lines;
    if (!differentHeaders.isEmpty()) {
        lines << tr("Nothing was written to %1: these files have other columns than %2 and cannot be "
                    "combined with it: %3")
                     .arg(outputPath, headerFile, differentHeaders.join(QStringLiteral(", ")));
    } else if (written) {
        const QString files = filesRead == 1 ? tr("1 file") : tr("%1 files").arg(filesRead);
        const QString target = QFileInfo(outputPath).fileName();
        lines << (rows == 1 ? tr("1 row of %1 was combined into %2.").arg(files, target)
                            : tr("%1 rows of %2 were combined into %3.").arg(QString::number(rows), files, target));
    } else {
        lines << tr("The combined file %1 could not be written: %2").arg(outputPath, writeError);
    }
    if (!unreadable.isEmpty())
        lines << tr("These files could not be read and were left out: %1").arg(unreadable.join(QStringLiteral(", ")));
    if (badTimeStamps > 0 && differentHeaders.isEmpty())
        lines << (badTimeStamps == 1
                      ? tr("1 row has no time stamp of the form yyyy-MM-dd H:mm:ss.zzz; it was put at the end.")
                      : tr("%1 rows have no time stamp of the form yyyy-MM-dd H:mm:ss.zzz; they were put at the end.")
                            .arg(badTimeStamps));
    return lines.join(QLatin1Char('\n'));
}

QWidget* LogMerger::announce(const Report& report, const QString& outputPath)
{
    const QString text = report.summary(outputPath);
    const QString title = tr("Laser Log Combiner");
    if (report.hasProblems())
        OvLog().warning(QStringLiteral("%1: %2").arg(title, text));
    else
        OvLog().information(QStringLiteral("%1: %2").arg(title, text));
    if (unattended::isUnattended())
        return nullptr;
    // A notice, not a question: it stays open beside the program and blocks nothing.
    const auto icon = report.hasProblems() ? QMessageBox::Warning : QMessageBox::Information;
    auto* notice = new QMessageBox(icon, title, text, QMessageBox::Ok);
    CommonUI::putInFront(notice);
    notice->setObjectName(QStringLiteral("LogmergeNotice"));
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
    return notice;
}
