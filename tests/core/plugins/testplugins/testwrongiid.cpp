// A Qt plug-in of some other program: its root object speaks another interface.
#include <QObject>
#include <QtPlugin>

class OtherProgramInterface
{
public:
    virtual ~OtherProgramInterface() = default;
    virtual int answer() const = 0;
};
Q_DECLARE_INTERFACE(OtherProgramInterface, "org.example.OtherProgram.PluginInterface")

class TestWrongIid : public QObject, public OtherProgramInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.OtherProgram.PluginInterface")
    Q_INTERFACES(OtherProgramInterface)

public:
    int answer() const override { return 42; }
};

#include "testwrongiid.moc"
