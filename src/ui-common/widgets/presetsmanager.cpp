/*
 * Manages the presets stored as keys of one settings group, with a list widget that mirrors those
 * keys. setPrefix chooses the group and fills the list, and has to be called before the buttons
 * are of use. Each action then opens its own QSettings on that group and changes the stored keys
 * and the list rows together, since the list is not read again afterwards. Export writes the
 * selected presets as one JSON object, and import takes that form back, or an array that makes up
 * a single preset.
 */
#include "widgets/presetsmanager.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "writers/outputfile.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// A "/" in a key would make a sub-group of the presets group, which the list never shows.
bool usableName(const QString& name)
{
    // Empty names are refused too: QSettings::remove with an empty key clears the whole group, so
    // such a row could not be deleted by itself.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void refuseName(QWidget* parent, const QString& name)
{
    frontdialogs::information(parent, PresetsManager::tr("Name"),
                             PresetsManager::tr("A preset name cannot contain \"/\" or \"\\\": '%1'").arg(name));
}

} // namespace

PresetsManager::PresetsManager(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PresetsManager"));
    setWindowTitle(tr("Preset Manager"));
    resize(308, 418);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* label = new QLabel(tr("Presets"), this);
    label->setObjectName(QStringLiteral("label"));
    outer->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    row->addWidget(m_list);
    auto* buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("verticalLayout"));
    // An icon number of 0 means a button without an icon, as for Close.
    const auto button = [this, buttons](const char* name, const QString& text, int icon) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        if (icon) b->setIcon(CUI().icon(icon));
        buttons->addWidget(b);
        return b;
    };
    auto* rename = button("renameButton", tr("Rename"), 0xF044);
    auto* exportButton = button("exportButton", tr("Export"), 0xF093);
    auto* importButton = button("importButton", tr("Import"), 0xF019);
    auto* del = button("deleteButton", tr("Delete"), 0xF1F8);
    // The expanding spacer takes up the spare height and pushes Close to the bottom of the column.
    buttons->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* close = button("closeButton", tr("Close"), 0);
    row->addLayout(buttons);
    outer->addLayout(row);

    connect(rename, &QPushButton::clicked, this, &PresetsManager::renamePreset);
    connect(del, &QPushButton::clicked, this, &PresetsManager::deletePresets);
    connect(exportButton, &QPushButton::clicked, this, &PresetsManager::exportPresets);
    connect(importButton, &QPushButton::clicked, this, &PresetsManager::importPresets);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void PresetsManager::setPrefix(const QString& prefix)
{
    m_prefix = prefix;
    m_list->clear();
    QSettings settings;
    settings.beginGroup(prefix);
    // childKeys returns only the keys directly in the group, so anything in a sub-group stays out
    // of the list.
    m_list->addItems(settings.childKeys());
}

// Works on the current item, so one preset is renamed even when several are selected. If "A" is
// renamed to "B" and "B" exists, Yes leaves one key "B" holding A's value and one row "B"; the old
// "B" row is deleted.
void PresetsManager::renamePreset()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item) return;
    const QString oldName = item->text();
    const QString newName =
        frontdialogs::getText(this, tr("Name"), tr("Enter a new name for the preset"), QLineEdit::Normal, oldName);
    // An empty text covers a cancelled dialog as well as a cleared field. An unchanged name stops
    // here too, before it could be reported as already existing.
    if (newName.isEmpty() || newName == oldName) return;
    if (!usableName(newName)) {
        refuseName(this, newName);
        return;
    }
    QSettings settings;
    settings.beginGroup(m_prefix);
    QListWidgetItem* other = nullptr;
    if (settings.contains(newName)) {
        // Renaming onto another preset would lose it: ask first; Cancel keeps both.
        const auto answer = frontdialogs::question(this, tr("Name"), tr("A preset named '%1' already exists. Replace it?").arg(newName),
                                                  QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes) return;
        const QList<QListWidgetItem*> same = m_list->findItems(newName, Qt::MatchExactly);
        for (QListWidgetItem* s : same)
            if (s != item) other = s;
    }
    // The value is read before its key is removed, and the new key is written last. Where the
    // settings store ignores case, as the Windows registry does, "a" and "A" are the same key, and
    // removing after writing would lose the preset.
    const QVariant value = settings.value(oldName);
    settings.remove(oldName);
    settings.setValue(newName, value);
    item->setText(newName);
    // Deleting an item also takes its row out of the list. The pointer is null when no other row
    // had the name, and deleting null does nothing.
    delete other;
}

void PresetsManager::deletePresets()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        frontdialogs::information(this, tr("Delete Presets"), tr("Please select one or more presets to delete."),
                                 QMessageBox::Ok);
        return;
    }
    QSettings settings;
    settings.beginGroup(m_prefix);
    // selectedItems returned a list of its own, so deleting items does not disturb the loop. The
    // text has to be read before the item is deleted.
    for (QListWidgetItem* item : selected) {
        settings.remove(item->text());
        delete item;
    }
}

void PresetsManager::exportPresets()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        frontdialogs::information(this, tr("Export Presets"), tr("Please select one or more presets to export."));
        return;
    }
    QSettings settings;
    settings.beginGroup(m_prefix);
    // The map sorts by name, so the order of the selection has no effect on the file.
    QVariantMap presets;
    for (QListWidgetItem* item : selected)
        presets.insert(item->text(), settings.value(item->text()));
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(presets)).toJson(QJsonDocument::Indented);

    QString path = frontdialogs::getSaveFileName(this, tr("Save File"), QString(), tr("JSON (*.json)"));
    if (path.isEmpty()) return;
    // Adds the extension only if it is absent in any case: "set" becomes "set.json", while
    // "set.JSON" stays as it is.
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) path += QStringLiteral(".json");
    SafeSaveFile file(path);
    // The steps run in order and stop at the first failure, so commit is reached only after all
    // the bytes have been accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        // Reported: an export that did not happen must not look like one that did.
        frontdialogs::warning(this, tr("Export Presets"),
                             tr("The presets could not be written to %1: %2").arg(path, file.errorString()));
    }
}

// Brings both accepted file forms into one map from name to preset, then stores its entries one by
// one. Names not yet in the group are added without a question; for the others the user decides.
void PresetsManager::importPresets()
{
    const QString path = frontdialogs::getOpenFileName(this, tr("Open File"), QString(), tr("JSON (*.json)"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    file.close();

    // Text that is not valid JSON gives a null document, whose object and array are both empty, so
    // it ends in the same message as a file without presets.
    QVariantMap imported = doc.object().toVariantMap();
    const auto nothing = [this] {
        frontdialogs::information(this, tr("Import Presets"), tr("The file does not contain any presets."));
    };
    if (imported.isEmpty()) {
        const QJsonArray list = doc.array();
        if (list.isEmpty()) {
            nothing();
            return;
        }
        QVariantMap preset;
        for (const QJsonValue& element : list) {
            // Each element adds its first member to the one preset: [{"a": 1}, {"b": 2}, 5] gives
            // a = 1 and b = 2, and the 5 is skipped because it is not an object. A key that occurs
            // twice keeps the later value.
            const QVariantMap member = element.toObject().toVariantMap();
            if (member.isEmpty()) continue;
            preset.insert(member.firstKey(), member.first());
        }
        if (preset.isEmpty()) {
            nothing();
            return;
        }
        const QString name = frontdialogs::getText(this, tr("Name"), tr("Enter a name for the preset"));
        if (name.isEmpty()) return;
        // Wrapped as a map with one entry, so the loop below treats it like the object form,
        // including the check of the name just typed.
        imported = {{name, preset}};
    }

    // Remembers a "Replace all" or "Skip all" answer for the rest of the loop. If A, B and C all
    // exist and "Replace all" is chosen at A, then B and C are overwritten without a question.
    enum Mode { Asking, ReplaceAll, SkipAll } mode = Asking;
    QSettings settings;
    settings.beginGroup(m_prefix);
    QStringList refused;
    for (auto it = imported.constBegin(); it != imported.constEnd(); ++it) {
        const QString& name = it.key();
        if (!usableName(name)) {
            refused.append(name);
            continue;
        }
        // Tested before the mode, so "Skip all" still lets new presets in. Only this branch adds a
        // row, because a replaced preset already has one.
        if (!settings.contains(name)) {
            settings.setValue(name, it.value());
            m_list->addItem(name);
            continue;
        }
        if (mode == SkipAll) continue;
        if (mode == ReplaceAll) {
            settings.setValue(name, it.value());
            continue;
        }
        QMessageBox box(QMessageBox::Question, QStringLiteral("Import presets"),
                        QStringLiteral("A preset named '%1' already exists").arg(name),
                        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll |
                            QMessageBox::Cancel);
        CommonUI::putInFront(&box);
        // Only the captions change; exec still returns the standard codes that the switch tests.
        box.setButtonText(QMessageBox::Yes, QStringLiteral("Replace"));
        box.setButtonText(QMessageBox::YesToAll, QStringLiteral("Replace all"));
        box.setButtonText(QMessageBox::No, QStringLiteral("Skip"));
        box.setButtonText(QMessageBox::NoToAll, QStringLiteral("Skip all"));
        switch (box.exec()) {
        case QMessageBox::Yes: settings.setValue(name, it.value()); break;
        case QMessageBox::YesToAll:
            mode = ReplaceAll;
            settings.setValue(name, it.value());
            break;
        case QMessageBox::No: break;
        case QMessageBox::NoToAll: mode = SkipAll; break;
        // Ends the import at once; presets stored before this point stay stored.
        case QMessageBox::Cancel: return;
        default: break;
        }
    }
    // Refused names are gathered and reported in one message at the end, so that they do not
    // interrupt the import of the others.
    if (!refused.isEmpty())
        frontdialogs::information(this, tr("Import Presets"),
                                 tr("These presets were not imported: a preset name cannot contain \"/\" or \"\\\": %1")
                                     .arg(refused.join(QStringLiteral(", "))));
}
