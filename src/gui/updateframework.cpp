/*
 * Records the framework's calls as lines of text in m_calls and makes none of them. setUp writes
 * its lines and sets m_active only when a feed address is configured; cleanUp relies on that flag,
 * so it has to come after setUp.
 */
#include "updateframework.h"

#include "appinfo.h"

#include <QCoreApplication>
#include <QDebug>

void UpdateFramework::setUp()
{
    const QString feed = appinfo::updateFeedUrl();
    if (feed.isEmpty()) {
        qDebug().noquote() << "No update feed is configured: update checks are off.";
        return;
    }
    m_active = true;
    m_calls += QStringLiteral("set_appcast_url %1\n").arg(feed);
    m_calls += QStringLiteral("set_app_details %1 %2 %3\n")
                   .arg(QCoreApplication::organizationDomain(), QCoreApplication::applicationName(),
                        QCoreApplication::applicationVersion());
    m_calls += QStringLiteral("set_shutdown_request_callback\n");
    m_calls += QStringLiteral("set_dsa_pub_pem\n");
    m_calls += QStringLiteral("init\n");
    // This platform has no update framework library: the program only records that a feed is set.
    qDebug().noquote() << "Update feed" << feed << "is configured; the platform offers no update framework.";
}

void UpdateFramework::cleanUp()
{
    // The flag is cleared below, so a second clean-up adds nothing.
    if (!m_active)
        return;
    m_calls += QStringLiteral("cleanup\n");
    m_active = false;
}
