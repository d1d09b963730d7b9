/*
 * Hands out the program's identity and service addresses, which are fixed when it is compiled,
 * passes the identity to Qt and registers the generated resources.
 */
#include "appinfo.h"

#include "ostrelrevision.h"

#include <QCoreApplication>

namespace appinfo {

QString versionText() { return QStringLiteral(OSTREL_VERSION_TEXT); }
QString revision() { return QStringLiteral(OSTREL_REVISION); }
QString supportAddress() { return QStringLiteral(OSTREL_SUPPORT_ADDRESS); }
QString documentationUrl() { return QStringLiteral(OSTREL_DOCUMENTATION_URL); }
QString examplesUrl() { return QStringLiteral(OSTREL_EXAMPLES_URL); }
QString crashUploadUrl() { return QStringLiteral(OSTREL_CRASH_UPLOAD_URL); }
QString updateFeedUrl() { return QStringLiteral(OSTREL_UPDATE_FEED_URL); }

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("ostrel-software.org"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel4"));
    QCoreApplication::setApplicationVersion(versionText());
    // Qt requires both attributes to be set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
}

} // namespace appinfo

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initGeneratedResources()
{
    Q_INIT_RESOURCE(gui_generated);
}

void appinfo::registerGeneratedResources()
{
    // Initialising a local static runs the registration on the first call only, even with several
    // threads.
    static const bool registered = (initGeneratedResources(), true);
    Q_UNUSED(registered);
}
