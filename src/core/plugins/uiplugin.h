#pragma once

#include "ostrelcore_global.h"
#include "plugins/uielements.h"

#include <QList>
#include <QObject>

class H5Group;

// Base of every UI plug-in: a tool that adds a menu entry, a page or a dock window. Objects the
// plug-in installs are registered with appendObject so that uninstallUIHooks removes them again.
class OSTREL_CORE_EXPORT UIPlugin : public QObject
{
    Q_OBJECT
public:
    UIPlugin();
    // Releases the list only: installed objects belong to the windows they were placed in.
    ~UIPlugin() override;

    // Deletes the installed objects, last first; an object destroyed meanwhile is not touched again.
    virtual void uninstallUIHooks();
    // State kept in the session file; true when something was stored or restored.
    virtual bool storeState(H5Group& group) const;
    virtual bool restoreState(const H5Group& group);
    virtual UIElements createUIElements() = 0;

    void appendObject(QObject* object);
    QList<QObject*> installedObjects() const { return m_objects; }

private:
    QList<QObject*> m_objects;
};
