/*
 * Keeps a process-wide list of live collectors, which constructors join and destructors leave. A
 * warning goes to the log first, then to each listed collector, which stores the text and any
 * selections named. Two locks are involved, always in the same order: the list's mutex, then the
 * collector's own.
 */
#include "log/resultwarnings.h"

#include <algorithm>
#include <vector>

namespace {

// The collectors alive, in the order they were made.
struct Collectors
{
    std::mutex mutex;
    std::vector<ResultWarnings*> list;
};

Collectors& collectors()
{
    // Never destroyed: a warning logged while the program ends finds it still there.
    static Collectors* c = new Collectors;
    return *c;
}

// How many names of the selections a grouped warning shows before "(and n more)".
constexpr int kNamesShown = 3;

} // namespace

ResultWarnings::ResultWarnings()
{
    Collectors& c = collectors();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.list.push_back(this);
}

ResultWarnings::~ResultWarnings()
{
    Collectors& c = collectors();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.list.erase(std::remove(c.list.begin(), c.list.end(), this), c.list.end());
}

void ResultWarnings::warn(const QString& message, const QString& origin, const QDateTime& time, LogSite site)
{
    // Logged before the list is locked, so code that runs in response to the entry may itself
    // create a collector or warn without deadlocking.
    OvLog().warningWithOrigin(message, origin, time, site);
    Collectors& c = collectors();
    // Held through the loop: a collector's destructor needs this mutex too, so none can leave the
    // list while it is being called.
    std::lock_guard<std::mutex> lock(c.mutex);
    for (ResultWarnings* collector : c.list)
        collector->add(message);
}

void ResultWarnings::collect(const QString& message)
{
    Collectors& c = collectors();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (ResultWarnings* collector : c.list)
        collector->add(message);
}

void ResultWarnings::warnAboutSelections(const QString& group, const QStringList& selections, const QString& has,
                                         const QString& have, const QString& origin, LogSite site)
{
    const QString message = aboutSelections(group, selections, has, have);
    OvLog().warningWithOrigin(message, origin, QDateTime::currentDateTime(), site);
    Collectors& c = collectors();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (ResultWarnings* collector : c.list)
        collector->add(message, group, selections);
}

QString ResultWarnings::aboutSelections(const QString& group, const QStringList& selections, const QString& has,
                                        const QString& have)
{
    const int n = selections.size();
    QString names = QStringList(selections.mid(0, kNamesShown)).join(QStringLiteral(", "));
    // Five selections show three names and "(and 2 more)".
    if (n > kNamesShown)
        names += QStringLiteral(" (and %1 more)").arg(n - kNamesShown);
    if (n == 1)
        return QStringLiteral("1 selection of %1 %2: %3").arg(group, has, names);
    // The three texts go in with one arg call, so a "%1" inside a group or selection name is not
    // taken for a placeholder.
    return QStringLiteral("%1 selections of %2 %3: %4").arg(n).arg(group, have, names);
}

QStringList ResultWarnings::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

bool ResultWarnings::named(const QString& group, const QString& selection) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The line break keeps group "ab" with "c" apart from group "a" with "bc"; add must build the
    // same key.
    return m_named.contains(group + QLatin1Char('\n') + selection);
}

void ResultWarnings::add(const QString& message, const QString& group, const QStringList& selections)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_messages.contains(message))
        m_messages << message;
    // Runs for a repeated message too: equal texts can stand for different selections, since names
    // past the third are only counted.
    for (const QString& s : selections)
        m_named.insert(group + QLatin1Char('\n') + s);
}
