#include "preferencesfile.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "log/log.h"
#include "settingscatalogue.h"
#include "writers/outputfile.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace preferencesfile {

bool isExcluded(const QString& key)
{
    static const char* const prefixes[] = {"export",           "lastExportPath", "OstrelVersion",
                                           "Multithreading",   "lastDataBasePath", "PythonEnabled",
                                           "Path",             "firstAgilentLoad", "firstXSeriesLoad",
                                           "FirstRun",         "recentSessions", "lastDBSessionImportPath"};
    for (const char* prefix : prefixes)
        if (key.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

QVariantMap exportableSettings()
{
    QSettings settings;
    QVariantMap values;
    for (const QString& key : settings.allKeys()) {
        if (isExcluded(key))
            continue;
        const QVariant stored = settings.value(key);
        QVariant typed;
        // The store may hand numbers and switches back as text: the file carries the catalogue's type.
        values.insert(key, catalogue::convertToKeyType(key, stored, &typed) ? typed : stored);
    }
    return values;
}

bool writeFile(const QString& fileName, QString* writtenName)
{
    QString name = fileName;
    if (!name.endsWith(QLatin1String(".json")))
        name += QStringLiteral(".json");
    if (writtenName)
        *writtenName = name;
    const QJsonDocument document(QJsonObject::fromVariantMap(exportableSettings()));
    SafeSaveFile file(name);
    const QByteArray text = document.toJson(QJsonDocument::Indented);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        OvLog().warning(QObject::tr("Could not save preferences to file %1: %2").arg(name, file.errorString()));
        return false;
    }
    OvLog().information(QObject::tr("Exported preferences to file %1").arg(name));
    return true;
}

bool readFile(const QString& fileName, QVariantMap* values)
{
    QFile file(fileName);
    QJsonParseError error{};
    QJsonDocument document;
    if (file.open(QIODevice::ReadOnly))
        document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!file.isOpen() || error.error != QJsonParseError::NoError || !document.isObject()) {
        OvLog().warning(QObject::tr("Could not import preferences from file %1").arg(fileName));
        return false;
    }
    *values = document.object().toVariantMap();
    return true;
}

QStringList groups(const QVariantMap& values)
{
    QStringList result;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString group = it.key().section(QLatin1Char('/'), 0, 0);
        if (!result.contains(group))
            result << group;
    }
    std::sort(result.begin(), result.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return result;
}

int apply(const QVariantMap& values, const QStringList& chosenGroups)
{
    QSettings settings;
    int written = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString& key = it.key();
        if (!chosenGroups.contains(key.section(QLatin1Char('/'), 0, 0)))
            continue;
        QVariant value;
        if (isExcluded(key)) {
            OvLog().debug(QObject::tr("The preferences file sets %1, which is never imported; skipped.").arg(key));
            continue;
        }
        if (it.value().isNull() || !catalogue::convertToKeyType(key, it.value(), &value)) {
            OvLog().debug(QObject::tr("The preferences file holds no usable value for %1; skipped.").arg(key));
            continue;
        }
        settings.setValue(key, value);
        ++written;
    }
    return written;
}

bool chooseGroups(const QStringList& groupNames, QStringList* chosen)
{
    QDialog dialog;
    CommonUI::putInFront(&dialog);
    dialog.setObjectName(QStringLiteral("importPreferencesDialog"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout();
    auto toolButton = [&dialog](const QString& text, int glyph, const char* name) {
        auto* button = new QToolButton(&dialog);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        if (glyph) {
            button->setIcon(CUI().icon(glyph));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        return button;
    };
    QToolButton* all = toolButton(QObject::tr("Select all"), 0xF14A, "selectAllButton");
    QToolButton* none = toolButton(QObject::tr("Select none"), 0xF0C8, "selectNoneButton");
    top->addWidget(all);
    top->addWidget(none);
    top->addStretch();
    auto* list = new QListWidget(&dialog);
    for (const QString& group : groupNames) {
        auto* item = new QListWidgetItem(group, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    QToolButton* import = toolButton(QObject::tr("Import selected"), 0xF019, "importSelectedButton");
    QToolButton* close = toolButton(QObject::tr("Close"), 0, "closeButton");
    bottom->addWidget(import);
    bottom->addWidget(close);
    layout->addLayout(top);
    layout->addWidget(list);
    layout->addLayout(bottom);
    auto checkAll = [list](Qt::CheckState state) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(state);
    };
    QObject::connect(all, &QToolButton::clicked, &dialog, [checkAll]() { checkAll(Qt::Checked); });
    QObject::connect(none, &QToolButton::clicked, &dialog, [checkAll]() { checkAll(Qt::Unchecked); });
    QObject::connect(import, &QToolButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(close, &QToolButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            *chosen << list->item(i)->text();
    return true;
}

void importPreferencesFile(const QString& fileName)
{
    QVariantMap values;
    if (!readFile(fileName, &values))
        return;
    QStringList chosen;
    if (!chooseGroups(groups(values), &chosen))
        return;
    apply(values, chosen);
    OvLog().information(QObject::tr("Imported preferences from file %1").arg(fileName));
}

void exportPreferences(QWidget* parent)
{
    const QString name = frontdialogs::getSaveFileName(parent, QObject::tr("Export preferences"));
    if (!name.isEmpty())
        writeFile(name);
}

void importPreferences(QWidget* parent)
{
    const QString name = frontdialogs::getOpenFileName(parent, QObject::tr("Import preferences"));
    if (!name.isEmpty())
        importPreferencesFile(name);
}

} // namespace preferencesfile
