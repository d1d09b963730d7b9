#include "uitools/uitoolframe.h"

#include "datamanager/datamanager.h"
#include "plugins/uiplugin.h"
#include "sessionmanager.h"

#include <QAction>
#include <QSettings>
#include <QWidget>

namespace uitool {

OstrelPlugin::PluginMetaData toolMetaData(const QString& name, const QString& description, const QString& references)
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::UI, name, description, QStringLiteral("1.0"),
                                        QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"),
                                        references, QString(), QString(), true, false, true);
}

UIElements menuActionElements(UIPlugin* plugin, const QString& menu, const QString& text, std::function<void()> open)
{
    auto* action = new QAction(text, nullptr);
    QObject::connect(action, &QAction::triggered, plugin, [open = std::move(open)]() { open(); });
    plugin->appendObject(action);
    UIElements elements;
    elements.menuPath = QStringList{menu};
    elements.action = action;
    return elements;
}

void makeToolWindow(QWidget* window, const QString& title, bool closeAtSessionReset)
{
    window->setWindowFlag(Qt::Tool, true);
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    if (closeAtSessionReset)
        QObject::connect(&Session(), &SessionManager::beginSessionReset, window, &QWidget::close);
}

void restoreGeometry(QWidget* window, const QString& key)
{
    const QByteArray geometry = QSettings().value(key).toByteArray();
    if (!geometry.isEmpty())
        window->restoreGeometry(geometry);
}

void storeGeometry(const QWidget* window, const QString& key)
{
    QSettings().setValue(key, window->saveGeometry());
}

SessionFollower::SessionFollower(QObject* context, std::function<void(DataManager*)> attach,
                                 std::function<void()> detach)
    : QObject(context)
    , m_context(context)
    , m_attach(std::move(attach))
    , m_detach(std::move(detach))
{
    connect(&Session(), &SessionManager::beginSessionReset, this, &SessionFollower::beginReset);
    connect(&Session(), &SessionManager::endSessionReset, this, &SessionFollower::endReset);
    m_data = Session().data();
    if (m_data && m_attach)
        m_attach(m_data);
}

DataManager* SessionFollower::dataManager() const
{
    return m_data.data();
}

void SessionFollower::beginReset()
{
    // The old data manager is deleted later and could still announce changes of the old session.
    if (m_data)
        QObject::disconnect(m_data, nullptr, m_context, nullptr);
    m_data = nullptr;
    if (m_detach)
        m_detach();
}

void SessionFollower::endReset()
{
    m_data = Session().data();
    if (m_data && m_attach)
        m_attach(m_data);
}

} // namespace uitool
