#include "commonui/commonui.h"

#include <QDateTime>
#include <QSettings>

#include <algorithm>

namespace {
void updateRecent(const QString& key, const QString& fileName)
{
    QSettings settings;
    QVariantMap recent = settings.value(key).toMap();
    const QStringList ordered = CommonUI::newestFirst(recent);
    if (ordered.size() > 15) recent.remove(ordered.last());
    recent.insert(fileName, QDateTime::currentDateTime());
    settings.setValue(key, recent);
}
} // namespace

QStringList CommonUI::newestFirst(const QVariantMap& recent)
{
    QStringList paths = recent.keys();
    std::sort(paths.begin(), paths.end(), [&recent](const QString& a, const QString& b) {
        return recent.value(b).toDateTime() < recent.value(a).toDateTime();
    });
    return paths;
}

void CommonUI::updateRecentSession(const QString& fileName)
{
    updateRecent(QStringLiteral("recentSessions"), fileName);
}

void CommonUI::updateRecentTemplates(const QString& fileName)
{
    updateRecent(QStringLiteral("recentTemplates"), fileName);
}

QStringList CommonUI::recentSessions()
{
    return newestFirst(QSettings().value(QStringLiteral("recentSessions")).toMap());
}
