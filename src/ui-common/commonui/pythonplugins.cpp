#include "commonui/commonui.h"

#include "commonui/frontdialogs.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "widgets/desktopservices.h"
#include "system/installlayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

namespace {

const char* folderKey(OstrelPlugin::Type type)
{
    switch (type) {
    case OstrelPlugin::Importer: return "Paths/ImportersPath";
    case OstrelPlugin::DRS: return "Paths/DataReductionSchemesPath";
    case OstrelPlugin::QAQC: return "Paths/QAQCModulesPath";
    case OstrelPlugin::UI: return "Paths/UIPluginsPath";
    default: return nullptr;
    }
}

const char* defaultFolder(OstrelPlugin::Type type)
{
    switch (type) {
    case OstrelPlugin::Importer: return "/Importers";
    case OstrelPlugin::DRS: return "/DRS";
    case OstrelPlugin::QAQC: return "/QAQC";
    case OstrelPlugin::UI: return "/UI";
    default: return nullptr;
    }
}

// The plug-in folder of a kind; with a default beside the program when asked for one.
QString pluginFolder(OstrelPlugin::Type type, bool withDefault)
{
    const char* key = folderKey(type);
    if (!key) return {};
    const QString fallback = withDefault ? installlayout::dataFolder() + QLatin1String(defaultFolder(type)) : QString();
    return QSettings().value(QLatin1String(key), fallback).toString();
}

QString typeKey(OstrelPlugin::Type type)
{
    return QString::fromLatin1(QMetaEnum::fromType<OstrelPlugin::Type>().valueToKey(type));
}

// A name that can only be a file name inside the plug-in folder, never a path out of it.
bool isPlainFileName(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    return QFileInfo(name).fileName() == name;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    if (fa.size() != fb.size()) return false;
    return fa.readAll() == fb.readAll();
}

void information(const QString& text)
{
    frontdialogs::information(nullptr, QObject::tr("Python plugin import"), text, QMessageBox::Ok);
}

} // namespace

void CommonUI::createPlugin(bool fixedType, OstrelPlugin::Type type)
{
    QDialog dialog;
    putInFront(&dialog);
    dialog.setModal(true);
    dialog.setWindowTitle(tr("New Plugin"));
    auto* form = new QFormLayout(&dialog);
    QComboBox* kinds = nullptr;
    if (!fixedType) {
        kinds = new QComboBox(&dialog);
        const QMetaEnum e = QMetaEnum::fromType<OstrelPlugin::Type>();
        for (int i = 0; i < e.keyCount(); ++i)
            if (i != 1) kinds->addItem(QString::fromLatin1(e.key(i)), e.value(i));
        kinds->setCurrentIndex(0);
        form->addRow(tr("Plugin Type"), kinds);
    }
    auto* nameEdit = new QLineEdit(&dialog);
    auto* descriptionEdit = new QLineEdit(&dialog);
    auto* authorsEdit = new QLineEdit(&dialog);
    auto* openBox = new QCheckBox(&dialog);
    form->addRow(tr("Name"), nameEdit);
    form->addRow(tr("Description"), descriptionEdit);
    form->addRow(tr("Authors"), authorsEdit);
    form->addRow(tr("Open?"), openBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);

    const QStringList known = Plugins().names();
    if (dialog.exec() != QDialog::Accepted) return;

    QString name = nameEdit->text();
    while (known.contains(name)) {
        bool ok = false;
        name = frontdialogs::getText(&dialog, tr("Plugin name exists"),
                                     tr("A plugin called %1 already exsists. Please provide a different name:").arg(name),
                                     QLineEdit::Normal, name, &ok);
        if (!ok) return;
    }
    const QString description = descriptionEdit->text();
    const QString authors = authorsEdit->text();
    if (name.isEmpty()) return;

    const OstrelPlugin::Type kind = fixedType ? type : OstrelPlugin::Type(kinds->currentData().toInt());
    const QString folder = pluginFolder(kind, true);
    if (folder.isEmpty()) {
        OvLog().error(tr("One or more of your plugin paths seems to be invalid. Please check the paths in ostrel's preferences."));
        return;
    }
    const QString fileName = name.endsWith(QLatin1String(".py")) ? name : name + QStringLiteral(".py");
    // The name becomes a file name in the plug-in folder: a path ("../x", "a/b") could write anywhere.
    if (!isPlainFileName(fileName)) {
        OvLog().warning(tr("The plugin name %1 cannot be used as a file name. Please choose another name.").arg(name));
        return;
    }
    const QString target = folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + fileName;
    if (QFileInfo::exists(target)) {
        const auto answer = frontdialogs::question(nullptr, tr("New Plugin"),
                                                  tr("The file %1 already exists. Do you want to replace it?").arg(target),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }

    QFile templateFile(QStringLiteral(":/templates/Python%1.py").arg(typeKey(kind)));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        OvLog().error(tr("Couldn't read python template file. Please contact ostrel support."));
        return;
    }
    QByteArray text = templateFile.readAll();
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        OvLog().error(tr("Couldn't write to a new file in your plugin path. Please check file permissions and try again."));
        return;
    }
    text.replace("[_name_]", name.toUtf8());
    text.replace("[_description_]", description.toUtf8());
    text.replace("[_authors_]", authors.toUtf8());
    out.write(text);
    out.close();

    if (openBox->isChecked()) desktop::showUrl(QUrl::fromLocalFile(target));

    try {
        OstrelPlugin::PluginMetaData md = Plugins().parsePyPluginHeader(target, kind);
        md.name = name;
        Plugins().registerPythonPlugin(md);
    } catch (const std::exception& e) {
        OvLog().error(QString::fromUtf8(e.what()));
    }
}

void CommonUI::importPlugin(bool fixedType, OstrelPlugin::Type type)
{
    QSettings settings;
    const QString file = frontdialogs::getOpenFileName(
        nullptr, tr("Select a Python Plugin"), settings.value("Paths/LastPluginImportPath", QDir::homePath()).toString(),
        QStringLiteral("*.py"));
    if (file.isEmpty()) return;

    OstrelPlugin::Type kind;
    try {
        kind = Plugins().parsePyPluginType(file);
    } catch (const std::exception& e) {
        // A file without a type line, unreadable or not Python text: one entry, nothing registered.
        OvLog().error(QString::fromUtf8(e.what()));
        return;
    }
    if (fixedType && kind != type) {
        OvLog().warning(tr("Couldn't import plugin %1 as type %2").arg(file).arg(int(type)));
        return;
    }
    const QString folder = pluginFolder(kind, false);
    const QFileInfo chosen(file);
    if (folder == chosen.absolutePath()) {
        information(tr("It appears you are trying to import a plugin from an active plugin folder."
                       "Python files in this folder will be automatically loaded and do not need to be imported."));
        return;
    }
    const QString destination = QFileInfo(folder).absoluteFilePath() + QStringLiteral("/") + chosen.fileName();
    // Only the very same file is already there; a different plug-in of the same size is not.
    if (!folder.isEmpty() && QFileInfo::exists(destination) && sameBytes(file, destination)) {
        information(tr("It appears your are trying to import a plugin that already exists in one of the plugin folders. Process aborted."));
        return;
    }

    QMessageBox ask(QMessageBox::Question, tr("Python plugin import"),
                    tr("Would you like to import the plugin for single use or every time ostrel runs?"),
                    QMessageBox::Ok | QMessageBox::Save | QMessageBox::Cancel);
    CommonUI::putInFront(&ask);
    ask.button(QMessageBox::Ok)->setText(tr("Import once"));
    ask.button(QMessageBox::Save)->setText(tr("Import always"));
    ask.setEscapeButton(QMessageBox::Cancel);
    const int answer = ask.exec();
    if (answer != QMessageBox::Ok && answer != QMessageBox::Save) return;

    try {
        Plugins().registerPythonPlugin(Plugins().parsePyPluginHeader(file, kind));
    } catch (const std::exception& e) {
        OvLog().error(QString::fromUtf8(e.what()));
        return;
    }
    settings.setValue("Paths/LastPluginImportPath", file);

    if (answer == QMessageBox::Save) {
        OvLog().information(tr("Trying to copy %1 to %2").arg(file, destination));
        if (folder.isEmpty() || !QFile::copy(file, destination))
            OvLog().error(tr("Unable to copy plugin into the appropriate plugin path.\nPlease check that you have permission."));
    }
}
