#pragma once

#include "ostrelcore_global.h"
#include "plugins/pluginmetadata.h"

#include <QObject>
#include <QtPlugin>

#include <type_traits>
#include <utility>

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

// A plug-in object as its factory should make it (create() returns newInstance<MyPlugin>()): an
// importer, exporter or scheme deleted while it runs on the thread pool first waits for that run,
// while the whole object still exists. (Without it the base class can only wait once the plug-in's
// own part has been destroyed under the running pool thread.) Adds nothing else: meta-object, class
// name and casts are those of T.
template <class T>
class Instance final : public T
{
public:
    using T::T;
    ~Instance() override { this->waitForPoolRun(); }
};

namespace detail {
template <class T, class = void>
struct RunsOnPool : std::false_type
{
};
template <class T>
struct RunsOnPool<T, std::void_t<decltype(std::declval<T&>().waitForPoolRun())>> : std::true_type
{
};
} // namespace detail

// A new plug-in object of class T; for the kinds that run on the pool, an Instance<T>.
template <class T, class... Args>
T* newInstance(Args&&... args)
{
    if constexpr (detail::RunsOnPool<T>::value)
        return new Instance<T>(std::forward<Args>(args)...);
    else
        return new T(std::forward<Args>(args)...);
}

} // namespace OstrelPlugin

Q_DECLARE_INTERFACE(OstrelPlugin::PluginInterface, OstrelPluginInterface_iid)
