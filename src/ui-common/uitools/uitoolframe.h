#pragma once

#include "ostrelui_global.h"
#include "plugins/pluginmetadata.h"
#include "plugins/uielements.h"

#include <QMetaEnum>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class DataManager;
class QWidget;
class UIPlugin;

// What every UI tool plug-in repeats: its description, the menu action the main window places, the
// floating tool windows it opens, the settings those windows remember, and following the session's
// data manager across session resets.
namespace uitool {

// The description of a UI tool: kind UI, version "1.0", the program's authors and contact, no library
// or script path, valid, not disabled.
OSTREL_UI_COMMON_EXPORT OstrelPlugin::PluginMetaData toolMetaData(const QString& name, const QString& description,
                                                                  const QString& references = QStringLiteral("None"));

// The elements of a tool that lives in a menu: a new action with the text (no parent; the main window
// adopts it) whose triggered() runs `open` with the plug-in as context. The action is registered with
// the plug-in, so the next uninstallUIHooks() deletes it: every installation, in every main window,
// gets its own action and leaves no stale one behind.
OSTREL_UI_COMMON_EXPORT UIElements menuActionElements(UIPlugin* plugin, const QString& menu, const QString& text,
                                                      std::function<void()> open);

// Makes a parentless widget a floating tool window: tool window, stays on top, no maximise button,
// deleted when closed, with the title. With closeAtSessionReset the start of a session reset closes it.
OSTREL_UI_COMMON_EXPORT void makeToolWindow(QWidget* window, const QString& title, bool closeAtSessionReset);

// The window geometry kept under a settings key; an absent or unusable value leaves it as it is. A
// restored geometry is the user's: showToolWindow keeps its size and place.
OSTREL_UI_COMMON_EXPORT void restoreGeometry(QWidget* window, const QString& key);
OSTREL_UI_COMMON_EXPORT void storeGeometry(const QWidget* window, const QString& key);
// Marks a window whose size and place the tool restored from its own settings.
OSTREL_UI_COMMON_EXPORT void markGeometryRestored(QWidget* window);

// The main window a tool window belongs to: the one whose menu opened it, else the active main
// window, else the first one; null when there is none.
OSTREL_UI_COMMON_EXPORT QWidget* launchingWindow();

// Shows a tool window where it can be used. A window without a geometry of the user's opens at
// `preferred` (never below its size hint) centred on its main window; a restored one keeps its size
// and place. Either way it is then kept inside the free area of its screen, with room for the title
// bar the window system adds, and raised in front of the main window.
OSTREL_UI_COMMON_EXPORT void showToolWindow(QWidget* window, const QSize& preferred = QSize());

// Enumeration values are stored as their key texts.
template <class E>
QString enumKey(int value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(value));
}
// The value of a key text, -1 when the enumeration has no such key.
template <class E>
int enumValue(const QString& key)
{
    bool ok = false;
    const int v = QMetaEnum::fromType<E>().keyToValue(key.toLatin1().constData(), &ok);
    return ok ? v : -1;
}

// Keeps a window attached to the session's current data manager. `attach` is run for the data
// manager current now and again, after each session reset, for the new one (connections it makes with
// the context object are to that data manager only); `detach` runs at the start of each reset, after
// the context's connections to the old data manager have been cut, so that the window can drop
// everything that belongs to the old session. Both run on the context's thread.
class OSTREL_UI_COMMON_EXPORT SessionFollower : public QObject
{
    Q_OBJECT
public:
    SessionFollower(QObject* context, std::function<void(DataManager*)> attach, std::function<void()> detach);
    DataManager* dataManager() const;

private:
    void beginReset();
    void endReset();

    QObject* m_context;
    std::function<void(DataManager*)> m_attach;
    std::function<void()> m_detach;
    QPointer<DataManager> m_data;
};

} // namespace uitool
