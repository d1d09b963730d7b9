// Importers that fail while they are loaded or while they make an instance, one way per library (chosen
// by a definition): a function that no library defines, called from the root object's constructor or
// from the factory; a constructor, a static initialiser or a factory that throws.
#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

#include <stdexcept>

#ifndef HOSTILE_NAME
#define HOSTILE_NAME "TestHostileImporter"
#endif

#if defined(HOSTILE_MISSING_SYMBOL_IN_CONSTRUCTOR) || defined(HOSTILE_MISSING_SYMBOL_IN_FACTORY)
// Declared here, defined nowhere: the library links, and loading it with every symbol resolved fails.
extern "C" void ostrel_test_function_that_no_library_defines();
#endif

#ifdef HOSTILE_THROWING_STATIC
namespace {
struct ThrowsWhileLoading
{
    ThrowsWhileLoading() { throw std::runtime_error("a static initialiser of a test plug-in threw"); }
};
const ThrowsWhileLoading throwsWhileLoading;
} // namespace
#endif

class TestHostileImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestHostileImporter()
        : AbstractImporter(QStringLiteral("Test instrument")),
          PluginInterface(OstrelPlugin::PluginMetaData(OstrelPlugin::Importer, QStringLiteral(HOSTILE_NAME),
                                                       QStringLiteral("Fails on purpose"), QStringLiteral("1.0"),
                                                       QStringLiteral("Test Author"), QStringLiteral("test@example.org"),
                                                       QStringLiteral("None"), QString(), QString(), true, false, true))
    {
#ifdef HOSTILE_MISSING_SYMBOL_IN_CONSTRUCTOR
        ostrel_test_function_that_no_library_defines();
#endif
#ifdef HOSTILE_THROWING_CONSTRUCTOR
        throw std::runtime_error("the constructor of a test plug-in threw");
#endif
    }

    QObject* create() override
    {
#ifdef HOSTILE_MISSING_SYMBOL_IN_FACTORY
        ostrel_test_function_that_no_library_defines();
#endif
#ifdef HOSTILE_THROWING_FACTORY
        throw std::runtime_error("the factory of a test plug-in threw");
#endif
        return OstrelPlugin::newInstance<TestHostileImporter>();
    }
    bool correctFormat() override { return false; }

public slots:
    void importData() override { emit finished(); }
};

#include "testhostileimporter.moc"
