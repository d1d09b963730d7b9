#include "ptrecent.h"

#include <QDateTime>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>

void ptrecent::updateRecentTemplates(const QString& path)
{
    QSettings settings;
    QVariantMap recent = settings.value("recentTemplates").toMap();
    recent.insert(path, QDateTime::currentDateTime());
    while (recent.size() > 15) {
        auto oldest = recent.begin();
        for (auto it = recent.begin(); it != recent.end(); ++it)
            if (it.value().toDateTime() < oldest.value().toDateTime()) oldest = it;
        recent.erase(oldest);
    }
    settings.setValue("recentTemplates", recent);
}
