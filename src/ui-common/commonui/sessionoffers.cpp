#include "commonui/commonui.h"

#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "writers/outputfile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// A material name that is a plain file name of the folder: nothing a session file carries may
// write outside the reference-material folder or over a hidden file.
bool isPlainMaterialName(const QString& name)
{
    return !name.isEmpty() && ReferenceMaterialManager::safeFileName(name) == name &&
           (name + QStringLiteral(".json")).toUtf8().size() <= 255;
}

void writeMaterialFile(const QString& folder, const QString& name, const QVariantMap& json)
{
    if (!isPlainMaterialName(name)) {
        OvLog().warning(QObject::tr("The reference material \"%1\" was not written: its name is no plain file name.")
                            .arg(name));
        return;
    }
    const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".json"));
    // Written through a temporary file: a failed write keeps the old file.
    SafeSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject::fromVariantMap(json)).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit()) {
        OvLog().warning(QObject::tr("Could not write reference material file %1").arg(path));
    }
}

QString pathPart(const QString& image)
{
    const int separator = image.indexOf(QStringLiteral(";;"));
    return separator < 0 ? image : image.left(separator);
}

bool isArchive(const QString& text)
{
    return text.contains(QLatin1String(".KLB"), Qt::CaseInsensitive);
}

} // namespace

void CommonUI::offerToImportRMData(const QVariantMap& m, const QStringList& names)
{
    const QString key = QStringLiteral("ImportSessionRMData");
    if (!QSettings().value(key, true).toBool()) return;

    QDialog dialog;
    putInFront(&dialog);
    dialog.setObjectName(QStringLiteral("ImportRMDialog"));
    dialog.setWindowTitle(tr("Import reference materials"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(tr("The reference materials listed below were found in the session file and either do "
                                "not exist on disk or are different than what you have stored."));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("RMList"));
    list->addItems(names);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list);
    auto* dontAsk = new QCheckBox(tr("Do not ask me again"));
    connect(dontAsk, &QCheckBox::clicked, &dialog, [key](bool checked) { QSettings().setValue(key, !checked); });
    layout->addWidget(dontAsk);
    auto* row = new QHBoxLayout;
    auto* once = new QPushButton(tr("Import once"));
    auto* permanently = new QPushButton(tr("Import permanently"));
    auto* close = new QPushButton(tr("Close"));
    once->setObjectName(QStringLiteral("ImportOnce"));
    permanently->setObjectName(QStringLiteral("ImportPermanently"));
    close->setObjectName(QStringLiteral("CloseRM"));
    once->setAutoDefault(false);
    permanently->setAutoDefault(false);
    row->addWidget(once);
    row->addWidget(permanently);
    row->addWidget(close);
    layout->addLayout(row);

    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(once, &QPushButton::clicked, &dialog, [this, list, m] {
        ReferenceMaterialManager* rms = Session().RMs();
        for (QListWidgetItem* item : list->selectedItems()) {
            item->setIcon(icon(0xF00C));
            const QString name = item->text();
            // A material the session file carries in a form that does not read is reported; the
            // others go on (nothing may be thrown out of the button's handler).
            auto* material = new ReferenceMaterial;
            try {
                material->read(QJsonObject::fromVariantMap(m.value(name).toMap()));
            } catch (const std::exception& e) {
                delete material;
                OvLog().error(tr("The reference material \"%1\" of the session could not be read: %2")
                                  .arg(name, QString::fromUtf8(e.what())));
                continue;
            }
            if (rms->referenceMaterialNames().contains(name)) rms->removeReferenceMaterial(name);
            rms->addReferenceMaterial(material);
        }
    });
    connect(permanently, &QPushButton::clicked, &dialog, [this, list, m] {
        const QString folder = ReferenceMaterialManager::referenceMaterialFolder();
        for (QListWidgetItem* item : list->selectedItems()) {
            item->setIcon(icon(0xF14A));
            writeMaterialFile(folder, item->text(), m.value(item->text()).toMap());
        }
    });
    dialog.exec();
}

void CommonUI::offerToUpdateSnapTrailPaths()
{
    QMap<QString, QList<QSharedPointer<Selection>>> missing;
    const auto groups = Session().data()->selectionGroups(SelectionGroup::SelectionGroupTypes(
        SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample));
    for (const QSharedPointer<SelectionGroup>& group : groups) {
        for (const QSharedPointer<Selection>& selection : group->selections()) {
            if (!selection || !selection->properties().contains(QStringLiteral("Image"))) continue;
            const QString path = pathPart(selection->property(QStringLiteral("Image")).toString());
            if (path.isEmpty() || QFileInfo::exists(path)) continue;
            const QString key = isArchive(path) ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath();
            missing[key].append(selection);
        }
    }
    if (missing.isEmpty()) return;

    const QStringList keys = missing.keys();
    QString listText;
    if (keys.size() <= 5) {
        listText = keys.join(QLatin1Char('\n'));
    } else {
        for (int i = 0; i < 5; ++i)
            listText += keys.at(i) + QLatin1Char('\n');
        listText += QStringLiteral("and more...\n");
    }
    QMessageBox box;
    box.setObjectName(QStringLiteral("ImageLogBox"));
    // Over the main window, never behind a tool window that stays on top.
    putInFront(&box);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Image log"));
    box.setText(tr("The following image paths were not found:\n\n%1\n\nWould you like to relocate these paths?")
                    .arg(listText));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return;

    for (const QString& key : keys) {
        const bool archive = isArchive(key);
        const QString target =
            archive ? frontdialogs::getOpenFileName(nullptr, tr("Update KLB path"), key,
                                                   QStringLiteral("PX2 Experiments (*.KLB);;"))
                    : frontdialogs::getExistingDirectory(nullptr, tr("Update image log path"), QString(),
                                                        QFileDialog::ShowDirsOnly);
        // A cancelled dialog leaves that location as it was.
        if (target.isEmpty()) continue;
        for (const QSharedPointer<Selection>& selection : missing.value(key)) {
            const QString current = selection->property(QStringLiteral("Image")).toString();
            QString rewritten;
            if (isArchive(current) && current.contains(QStringLiteral(";;")))
                rewritten = target + QStringLiteral(";;") + current.section(QStringLiteral(";;"), -1);
            else if (isArchive(current))
                rewritten = target; // the archive itself, no place inside it was recorded
            else
                rewritten = QDir(target).absoluteFilePath(QFileInfo(current).fileName());
            selection->setProperty(QStringLiteral("Image"), rewritten);
        }
    }
}
