#include "uitools/uitoolframe.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "plugins/uiplugin.h"
#include "sessionmanager.h"

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace uitool {

namespace {

const char* const kRestoredProperty = "ostrel_geometryRestored";

// The main window whose menu action is being run.
QPointer<QWidget> g_launching;

// Room for the frame the window system puts around a window, while the window is not on screen yet
// and its frame is unknown: a title bar above, thin borders elsewhere.
const QMargins kAssumedFrame(8, 32, 8, 8);

QMargins frameOf(const QWidget* window)
{
    if (!window->isVisible()) return kAssumedFrame;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (frame == inner) return kAssumedFrame;
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// Moves `r` by the least amount that puts it inside `area` (its top-left corner first when it is larger).
QRect keptInside(QRect r, const QRect& area)
{
    if (r.right() > area.right()) r.moveRight(area.right());
    if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

} // namespace

OstrelPlugin::PluginMetaData toolMetaData(const QString& name, const QString& description, const QString& references)
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::UI, name, description, QStringLiteral("1.0"),
                                        QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"),
                                        references, QString(), QString(), true, false, true);
}

UIElements menuActionElements(UIPlugin* plugin, const QString& menu, const QString& text, std::function<void()> open)
{
    auto* action = new QAction(text, nullptr);
    QObject::connect(action, &QAction::triggered, plugin, [action, open = std::move(open)]() {
        // The main window adopts the action it places: that window is the one the tool opens for.
        QWidget* owner = action->parentWidget();
        g_launching = owner ? owner->window() : nullptr;
        open();
        g_launching = nullptr;
    });
    plugin->appendObject(action);
    UIElements elements;
    elements.menuPath = QStringList{menu};
    elements.action = action;
    return elements;
}

void makeToolWindow(QWidget* window, const QString& title, bool closeAtSessionReset)
{
    // A tool window never keeps the program alive: it closes with the last main window.
    window->setAttribute(Qt::WA_QuitOnClose, false);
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
    if (!geometry.isEmpty() && window->restoreGeometry(geometry))
        markGeometryRestored(window);
}

void markGeometryRestored(QWidget* window)
{
    window->setProperty(kRestoredProperty, true);
}

QWidget* launchingWindow()
{
    return g_launching ? g_launching.data() : CUI().activeMainWindow();
}

void showToolWindow(QWidget* window, const QSize& preferred)
{
    QWidget* owner = launchingWindow();
    const bool restored = window->property(kRestoredProperty).toBool();
    QScreen* screen = nullptr;
    if (restored) screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen && owner) screen = owner->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry().marginsRemoved(frameOf(window)) : QRect();

    // A size the user gave the window stands; otherwise the content's size hint at least.
    QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : preferred;
    if (!size.isValid()) size = window->sizeHint();
    size = restored ? size.expandedTo(window->minimumSizeHint()) : size.expandedTo(window->sizeHint());
    if (room.isValid()) size = size.boundedTo(room.size());

    QRect target(QPoint(0, 0), size);
    if (restored) {
        target.moveTopLeft(window->geometry().topLeft());
    } else if (owner && owner->isVisible()) {
        target.moveCenter(owner->frameGeometry().center());
    } else if (room.isValid()) {
        target.moveCenter(room.center());
    }
    if (room.isValid()) target = keptInside(target, room);
    // An unchanged restored place is left as the window system keeps it (with its frame).
    if (target != window->geometry()) window->setGeometry(target);
    window->show();
    window->raise();
    window->activateWindow();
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
