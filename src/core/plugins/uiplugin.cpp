#include "plugins/uiplugin.h"

#include "hdf5/h5group.h"

UIPlugin::UIPlugin() : QObject(nullptr) {}

UIPlugin::~UIPlugin() = default;

void UIPlugin::uninstallUIHooks()
{
    // Deleting a parent deletes its children, whose destroyed() takes them out of the list before
    // the loop reaches them.
    while (!m_objects.isEmpty()) {
        QObject* object = m_objects.takeLast();
        m_objects.removeAll(object);
        delete object;
    }
}

bool UIPlugin::storeState(H5Group&) const
{
    return false;
}

bool UIPlugin::restoreState(const H5Group&)
{
    return false;
}

void UIPlugin::appendObject(QObject* object)
{
    if (!object) return;
    m_objects.append(object);
    connect(object, &QObject::destroyed, this, [this, object]() { m_objects.removeAll(object); });
}

#include "moc_uiplugin.cpp"
