/*
 * Turns the outcome of a selection check into one line of text for the log. It reads the error
 * status and message already stored on each selection, so the check has to run first. Overlapping
 * pairs are recognised purely by how their messages end, which ties the text from overlapNaming to
 * the messages the check writes.
 */
#include "datamanager/selectioncheckreport.h"

#include "datamanager/datamanager.h"
#include "records/selectiongroup.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {

// Whether the messages of a and b each name the other as the selection it overlaps.
bool overlapEachOther(const Selection& a, const Selection& b)
{
    return a.errorMessage().endsWith(overlapNaming(b)) && b.errorMessage().endsWith(overlapNaming(a));
}

} // namespace

QString overlapNaming(const Selection& other)
{
    return QStringLiteral("\"%1\" that starts at %2.")
        .arg(other.name(), other.startDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
}

QString selectionCheckReport(const DataManager& data, Selection::SelectionErrorStatus status)
{
    constexpr int kShown = 3;
    QStringList shown;
    int more = 0;
    for (const auto& group : data.selectionGroups()) {
        if (!group)
            continue;
        // Starts empty for each group, so a pair is folded only within its group. It also holds
        // entries beyond the shown limit, so a pair there adds one to the count, not two.
        QList<QSharedPointer<Selection>> reported;
        for (const auto& s : group->selections()) {
            if (!s || s->errorStatus() != status)
                continue;
            const bool pairNamed = std::any_of(reported.cbegin(), reported.cend(), [&s](const QSharedPointer<Selection>& r) {
                return overlapEachOther(*r, *s);
            });
            if (pairNamed)
                continue;
            reported << s;
            // With five entries, three are spelled out and the text ends in "(and 2 more)".
            if (shown.size() == kShown) {
                ++more;
                continue;
            }
            QString message = s->errorMessage();
            // The full stop goes because the entries are joined with "; ".
            if (message.endsWith(QLatin1Char('.')))
                message.chop(1);
            shown << QCoreApplication::translate("DataManager", "\"%1\" in group \"%2\": %3")
                         .arg(s->name(), group->name(), message);
        }
    }
    QString report = status == Selection::sesERROR
                         ? QCoreApplication::translate("DataManager", "There are errors with your selections")
                         : QCoreApplication::translate("DataManager", "There were warnings associated with your selections");
    if (!shown.isEmpty())
        report += QStringLiteral(": ") + shown.join(QStringLiteral("; "));
    if (more > 0)
        report += QCoreApplication::translate("DataManager", " (and %1 more)").arg(more);
    return report;
}
