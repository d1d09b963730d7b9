#pragma once

#include "ostrelcore_global.h"
#include "plugins/pluginmetadata.h"

#include <QObject>
#include <QtPlugin>

// The interface identifier every plug-in declares (Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid))
// and the plug-in manager checks when it casts a library's root object.
#define OstrelPluginInterface_iid "org.ostrel-software.Ostrel4.PluginInterface"

namespace OstrelPlugin {

// Second base of every plug-in class, after its core base class: carries the plug-in's description
// and makes fresh instances of the plug-in class.
class OSTREL_CORE_EXPORT PluginInterface
{
public:
    explicit PluginInterface(PluginMetaData metaData) : m_metaData(std::move(metaData)) {}
    PluginInterface(const PluginInterface&) = default;
    PluginInterface& operator=(const PluginInterface&) = default;
    virtual ~PluginInterface();

    // A new object of the plug-in's own class, without parent; the caller owns it.
    virtual QObject* create() = 0;

    PluginMetaData& metaData() { return m_metaData; }
    void setMetaData(const PluginMetaData& metaData) { m_metaData = metaData; }

private:
    PluginMetaData m_metaData;
};

} // namespace OstrelPlugin

Q_DECLARE_INTERFACE(OstrelPlugin::PluginInterface, OstrelPluginInterface_iid)
