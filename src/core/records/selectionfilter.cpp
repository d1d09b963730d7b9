/*
 * Narrows a list of selections by a text expression, one clause at a time. Each clause that is not
 * blank is cut at its operator into key and value, the key chooses a predicate, and the predicate
 * runs over what the earlier clauses have left, so the clauses act as AND and the input order is
 * kept. Errors in the expression leave through refuse(), which throws: a caller gets the result of
 * the whole expression or an exception, not a half-filtered list.
 */
#include "records/selectionfilter.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

// Filter expressions: clauses separated by ";", each "key operator value", combined by AND.
//   Name / Comment       = == != : the text equals (or differs from) the value, case-sensitive
//   Duration, Start, End < <= > >= = == != : compared with the number (seconds)
//   Input(<channel>)     the same numeric operators on the channel's mean over the selection
//   any other key        the selection's named property: numeric comparison when both sides are
//                        numbers, text (in)equality otherwise; a selection without it fails
// Blank clauses are skipped. Anything else (no operator, an operator other than these, a numeric key
// with a non-numeric value) is refused with an error; nothing is ever evaluated as code.

namespace {

enum class Op { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

// Being [[noreturn]], this can stand as the last statement of parseOperator() without a return
// value after it. Both texts go into one arg() call, which fills the places in a single pass: a
// "%2" typed in the expression stays as it is, where chained arg() calls would replace it.
[[noreturn]] void refuse(const QString& why, const QString& expression)
{
    throw std::runtime_error(
        QObject::tr("[SelectionGroup::selections] invalid filter \"%1\": %2").arg(expression, why).toStdString());
}

Op parseOperator(const QString& text, const QString& expression)
{
    if (text == QLatin1String("<"))
        return Op::Less;
    if (text == QLatin1String("<="))
        return Op::LessEqual;
    if (text == QLatin1String(">"))
        return Op::Greater;
    if (text == QLatin1String(">="))
        return Op::GreaterEqual;
    if (text == QLatin1String("=") || text == QLatin1String("=="))
        return Op::Equal;
    if (text == QLatin1String("!="))
        return Op::NotEqual;
    refuse(QObject::tr("unsupported operator \"%1\"").arg(text), expression);
}

// Serves numbers and texts alike. For texts the callers let through just Equal and NotEqual; for
// doubles Equal is exact, with no tolerance.
template <typename T>
bool compare(const T& a, Op op, const T& b)
{
    switch (op) {
    case Op::Less: return a < b;
    case Op::LessEqual: return a <= b;
    case Op::Greater: return a > b;
    case Op::GreaterEqual: return a >= b;
    case Op::Equal: return a == b;
    case Op::NotEqual: return a != b;
    }
    return false;
}

// NaN values are never filtered out.
bool keepNumber(double x, Op op, double value)
{
    // NaN has to be tested apart, since all comparisons with it but != are false. A selection
    // whose channel mean is NaN so passes both "Input(x) > 5" and "Input(x) = 5".
    return std::isnan(x) || compare(x, op, value);
}

QString simplified(const QString& text)
{
    return text.simplified();
}

} // namespace

QList<QSharedPointer<Selection>> filterSelections(DataManager* dataManager,
                                                  const QList<QSharedPointer<Selection>>& selections,
                                                  const QString& expression)
{
    if (expression.trimmed().isEmpty())
        return selections;

    // The {1,2} is greedy, so "<=" is taken whole and not as "<" with a value of "= 10". The class
    // also takes in "~" and pairs such as "=!", which parseOperator() then refuses by name.
    static const QRegularExpression operatorPattern(QStringLiteral("[<>=!~]{1,2}"));
    static const QRegularExpression channelPattern(QStringLiteral("\\(([^()]*)\\)"));

    QList<QSharedPointer<Selection>> result = selections;
    for (const QString& clause : expression.split(QLatin1Char(';'))) {
        if (clause.trimmed().isEmpty()) {
            OvLog().debugWithOrigin(QObject::tr("Invalid filter, no operator match: ") + expression,
                                    QString::fromUtf8(Q_FUNC_INFO));
            continue;
        }
        // The first operator in the clause counts, so a key cannot hold one of these characters.
        // "Duration >= 10" gives the operator ">=", the key "Duration", the value "10" and the
        // number 10.0.
        const QRegularExpressionMatch match = operatorPattern.match(clause);
        if (!match.hasMatch())
            refuse(QObject::tr("no operator in \"%1\"").arg(clause.trimmed()), expression);
        const QString opText = match.captured(0);
        const Op op = parseOperator(opText, expression);
        const QStringList parts = clause.split(opText);
        const QString key = simplified(parts.first());
        const QString value = simplified(parts.last());
        if (key.isEmpty())
            refuse(QObject::tr("empty key in \"%1\"").arg(clause.trimmed()), expression);

        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        // These two checks run while the clause is read, before a selection is looked at, so a
        // malformed clause is refused even when the list is already empty.
        auto needNumber = [&] {
            if (!isNumber)
                refuse(QObject::tr("\"%1\" is not a number").arg(value), expression);
        };
        auto needTextOperator = [&] {
            if (op != Op::Equal && op != Op::NotEqual)
                refuse(QObject::tr("\"%1\" compares texts with = or != only").arg(key), expression);
        };

        std::function<bool(const QSharedPointer<Selection>&)> keep;
        // The built-in keys are matched by their beginning and without regard to case: "duration
        // (s)" is read as Duration. The order of the branches matters, as the named properties
        // come last and receive what no built-in key has claimed.
        if (key.startsWith(QLatin1String("Name"), Qt::CaseInsensitive) ||
            key.startsWith(QLatin1String("Comment"), Qt::CaseInsensitive)) {
            needTextOperator();
            const bool isName = key.startsWith(QLatin1String("Name"), Qt::CaseInsensitive);
            keep = [=](const QSharedPointer<Selection>& s) {
                return compare(isName ? s->name() : s->comment(), op, value);
            };
        } else if (key.startsWith(QLatin1String("Duration"), Qt::CaseInsensitive)) {
            needNumber();
            keep = [=](const QSharedPointer<Selection>& s) { return keepNumber(s->duration(), op, number); };
        } else if (key.startsWith(QLatin1String("Start"), Qt::CaseInsensitive)) {
            needNumber();
            keep = [=](const QSharedPointer<Selection>& s) { return keepNumber(s->startTimestamp(), op, number); };
        } else if (key.startsWith(QLatin1String("End"), Qt::CaseInsensitive)) {
            needNumber();
            keep = [=](const QSharedPointer<Selection>& s) { return keepNumber(s->endTimestamp(), op, number); };
        } else if (key.startsWith(QLatin1String("Input"), Qt::CaseInsensitive)) {
            needNumber();
            const QRegularExpressionMatch name = channelPattern.match(key);
            if (!name.hasMatch())
                refuse(QObject::tr("no channel named in \"%1\"").arg(key), expression);
            // A group made without a data manager looks its channels up in the session's.
            DataManager* channels = dataManager ? dataManager : Session().data();
            // The channel is looked up once per clause; the predicate below captures the shared
            // pointer by value and so holds the channel while the list is run through.
            const QSharedPointer<TimeSeriesData> channel =
                channels->timeSeries(name.captured(1), TimeSeriesData::AllTimeSeriesTypes);
            keep = [=](const QSharedPointer<Selection>& s) { return keepNumber(channel->mean(s), op, number); };
        } else {
            keep = [=](const QSharedPointer<Selection>& s) {
                const QVariant stored = s->property(key);
                if (!stored.isValid())
                    return false;
                bool storedIsNumber = false;
                // Numeric texts convert too: a stored "10" equals a value of "10.0" as a number,
                // though the texts differ. If either side is no number, an ordering operator drops
                // the selection instead of refusing the expression, because other selections may
                // hold a number under the same key.
                const double x = stored.toDouble(&storedIsNumber);
                if (storedIsNumber && isNumber)
                    return keepNumber(x, op, number);
                if (op != Op::Equal && op != Op::NotEqual)
                    return false;
                return compare(stored.toString(), op, value);
            };
        }

        QList<QSharedPointer<Selection>> kept;
        for (const auto& s : result)
            if (keep(s))
                kept.append(s);
        result = kept;
        qCDebug(lcRecords) << "filter clause" << clause << "kept" << result.size();
    }
    return result;
}
