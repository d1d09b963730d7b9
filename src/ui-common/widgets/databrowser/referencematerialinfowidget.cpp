/*
 * Edits one reference material in two tables and moves it between memory, disk and clipboard.
 * setReferenceMaterial hands the same material to both table models, and the buttons act on the
 * guarded pointer m_material, which turns null when the material is destroyed. Save and Copy turn
 * the material in memory into JSON and write it through SafeSaveFile, while Delete needs the
 * manager given to setRefMatManager. Dialogs run their own event loop, in which a reload can
 * destroy the material, so code that uses it after a dialog tests m_material again. The value
 * table finds its material by climbing to the editor around it.
 */
#include "widgets/databrowser/referencematerialinfowidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "delegates/itemdelegates.h"
#include "io/delimitedtextreader.h"
#include "log/log.h"
#include "models/referencematerialmodels.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "widgets/animatedcontainers.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/iconbutton.h"
#include "writers/outputfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaEnum>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Set to 1 once the user ticks the box in rmChangedWarning. A key that was never written reads as
// 0, so the warning shows by default.
const QString warningKey = QStringLiteral("ostrelwarnings/changerefmatwarning");

// The material fills the object itself, so the text holds the edits made in memory, not what a
// file on disk says.
QByteArray materialDocument(const ReferenceMaterial& material)
{
    QJsonObject json;
    material.write(json);
    return QJsonDocument(json).toJson();
}

} // namespace

RefMatDataTableView::RefMatDataTableView(QWidget* parent) : QTableView(parent) {}

// Each line is checked in full before anything is stored, so it is either taken whole or put on
// the failed list, and a bad line does not stop those after it. The fields "Pb", "", "12.5" and
// "0.3" give Pb as a ratio of 12.5 with uncertainty 0.3. When the view has no
// ReferenceMaterialTableModel, nothing is read and the list is empty.
QStringList RefMatDataTableView::pasteText(const QString& text)
{
    auto* values = qobject_cast<ReferenceMaterialTableModel*>(model());
    QStringList failed;
    if (!values) return failed;
    const QMetaEnum units = QMetaEnum::fromType<Result::Units>();
    ReferenceMaterial* changed = nullptr;
    // A spreadsheet quotes a cell that holds a tab or a line break: its row runs to the feed after it.
    int noCloseFrom = INT_MAX;
    for (int start = 0; start < text.size();) {
        const int end = DelimitedTextReader::recordEnd(text, start, QLatin1Char('\t'), &noCloseFrom);
        const QString line = text.mid(start, end - start);
        start = end + 1;
        if (line.isEmpty()) continue;
        const QStringList fields = DelimitedTextReader::splitText(line, QLatin1Char('\t'));
        // Fields past the fourth are ignored, so a wider spreadsheet range can be pasted as long
        // as its first four columns are in this order.
        if (fields.size() < 4) {
            qDebug() << "Wrong number of paramaters... ";
            failed << line;
            continue;
        }
        const QString name = fields[0];
        Result::Units unit = Result::ratio;
        if (!fields[1].isEmpty()) {
            bool ok = false;
            const int value = units.keyToValue(fields[1].toLatin1().constData(), &ok);
            // keyToValue also takes "A|B" combinations: only a key itself counts.
            if (!ok || QString::fromLatin1(units.valueToKey(value)) != fields[1]) {
                qDebug() << "Could not convert the parameter units " << fields[1];
                failed << line;
                continue;
            }
            unit = Result::Units(value);
        }
        bool ok = false;
        const double value = fields[2].toDouble(&ok);
        if (!ok) {
            qDebug() << "Could not convert the parameter value " << fields[2];
            failed << line;
            continue;
        }
        const double uncertainty = fields[3].toDouble(&ok);
        if (!ok) {
            qDebug() << "Could not convert the parameter uncertainty " << fields[3];
            failed << line;
            continue;
        }
        ReferenceMaterial* material = nullptr;
        // The view sits several parents below the editor, inside a tab page, so the search climbs
        // until it meets an editor that has a material. If there is none, the line goes straight
        // to the table model.
        for (QWidget* w = parentWidget(); w && !material; w = w->parentWidget())
            if (auto* editor = qobject_cast<ReferenceMaterialInfoWidget*>(w)) material = editor->referenceMaterial();
        if (!material) {
            values->insertRow(0, name, unit, value, uncertainty);
            continue;
        }
        // A name the material holds already is replaced: a second value of that name would never be
        // reached by a look-up. The table is told once, after the last line.
        material->addResult(name, value, uncertainty, unit, true);
        changed = material;
    }
    // Stays null when no line reached a material, and the table is then left as it is.
    if (changed) values->setReferenceMaterial(changed);
    return failed;
}

// Paste and Copy end here; other keys, and Copy with nothing selected, go on to QTableView.
// Unreadable lines are reported together after the paste, when the good ones are already stored.
void RefMatDataTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        const QStringList failed = pasteText(QApplication::clipboard()->text());
        if (!failed.isEmpty()) {
            QMessageBox box;
            CommonUI::putInFront(&box);
            box.setText(tr("Could not process some of the pasted data..."));
            box.setDetailedText(failed.join(QLatin1Char('\n')));
            box.exec();
        }
        return;
    }
    if (event->matches(QKeySequence::Copy) && selectionModel() && !selectionModel()->selection().isEmpty()) {
        // A selection can hold several ranges; the first is copied as a rectangle. Rows 1 to 2 and
        // columns 0 to 1 give two lines of two tab-separated cells, each line ended by a line
        // feed.
        const QItemSelectionRange range = selectionModel()->selection().first();
        QString text;
        for (int row = range.top(); row <= range.bottom(); ++row) {
            QStringList cells;
            for (int column = range.left(); column <= range.right(); ++column)
                cells << model()->index(row, column).data(Qt::DisplayRole).toString();
            text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
        QApplication::clipboard()->setText(text);
        return;
    }
    QTableView::keyPressEvent(event);
}

// The order of the steps matters: buttons and tabs must exist before retranslate sets their texts,
// object names must be set before connectSlotsByName looks for them, and a table needs its model
// before its columns can be set up.
ReferenceMaterialInfoWidget::ReferenceMaterialInfoWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReferenceMaterialInfoWidget"));
    resize(598, 408);
    m_saveButton = iconButton(this, QStringLiteral("saveButton"), 0xf0c7, Qt::ToolButtonTextBesideIcon);
    m_renameButton = iconButton(this, QStringLiteral("renameButton"), 0xf044, Qt::ToolButtonTextBesideIcon);
    m_copyButton = iconButton(this, QStringLiteral("copyButton"), 0xf0c5, Qt::ToolButtonTextBesideIcon);
    m_deleteButton = iconButton(this, QStringLiteral("deleteButton"), 0xf00d, Qt::ToolButtonTextBesideIcon);
    QVBoxLayout* layout =
        browserparts::detailsHead(this, {m_saveButton, m_renameButton, m_copyButton, m_deleteButton});
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_infoTab = new QWidget;
    m_infoTab->setObjectName(QStringLiteral("infoTab"));
    auto* infoLayout = new QVBoxLayout(m_infoTab);
    infoLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    m_metaTable = new QTableView(m_infoTab);
    m_metaTable->setObjectName(QStringLiteral("rmMetaInfoTable"));
    infoLayout->addWidget(m_metaTable);
    m_dataTab = new QWidget;
    m_dataTab->setObjectName(QStringLiteral("dataTab"));
    auto* dataLayout = new QVBoxLayout(m_dataTab);
    dataLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    m_dataTable = new RefMatDataTableView(m_dataTab);
    m_dataTable->setObjectName(QStringLiteral("rmDataTableView"));
    dataLayout->addWidget(m_dataTable);
    m_tabs->addTab(m_infoTab, QString());
    m_tabs->addTab(m_dataTab, QString());
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs);
    retranslate();
    // Links slots to children by name: the button "saveButton" reaches on_saveButton_clicked.
    // Renaming either one breaks the link without a compile error. refMat_table_clicked does not
    // follow the pattern and is therefore connected by hand below.
    QMetaObject::connectSlotsByName(this);

    m_valuesModel = new ReferenceMaterialTableModel(this);
    m_metaModel = new RefMatMetaTableModel(this);
    m_dataTable->setModel(m_valuesModel);
    // Column 4 is the one whose click removes a row in refMat_table_clicked, so it needs little
    // room.
    m_dataTable->setColumnWidth(4, 30);
    // The measurement names take the room the narrow columns leave.
    m_dataTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    const QMetaObject& resultMeta = Result::staticMetaObject;
    // The enum is looked up by name at run time. If it were renamed in Result, the index would be
    // -1 and the delegate would get an invalid QMetaEnum, with no compile error.
    m_dataTable->setItemDelegateForColumn(1,
                                          new EnumDelegate(resultMeta.enumerator(resultMeta.indexOfEnumerator("Units")), this));
    m_dataTable->setItemDelegateForColumn(2, new RefMatValueDelegate(this));
    m_dataTable->setItemDelegateForColumn(3, new RefMatValueDelegate(this));
    connect(m_dataTable, &QTableView::clicked, this, &ReferenceMaterialInfoWidget::refMat_table_clicked);

    m_lightBox = browserparts::promptLightBox(this, tr("Select a reference material..."));

    m_metaTable->setModel(m_metaModel);
    m_metaTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

ReferenceMaterialInfoWidget::~ReferenceMaterialInfoWidget() = default;

void ReferenceMaterialInfoWidget::retranslate()
{
    setWindowTitle(tr("Form"));
    m_saveButton->setText(tr("Save"));
    m_saveButton->setToolTip(tr("Save the current ref mat to a new file"));
    m_renameButton->setText(tr("Rename"));
    m_renameButton->setToolTip(tr("Rename the current ref mat"));
    m_copyButton->setText(tr("Copy"));
    m_copyButton->setToolTip(tr("Copy the current ref mat"));
    m_deleteButton->setText(tr("Delete"));
    m_deleteButton->setToolTip(tr("Delete the current ref mat"));
    m_tabs->setTabText(0, tr("Meta-data"));
    m_tabs->setTabText(1, tr("Data"));
}

void ReferenceMaterialInfoWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ReferenceMaterialInfoWidget::setRefMatManager(ReferenceMaterialManager* manager)
{
    m_manager = manager;
}

void ReferenceMaterialInfoWidget::showLightBox()
{
    m_lightBox->show();
    m_lightBox->raise();
}

// The old material is disconnected first, as its later destruction would otherwise clear the
// tables while they show another one. This also keeps a second call with the same material from
// connecting twice.
void ReferenceMaterialInfoWidget::setReferenceMaterial(ReferenceMaterial* rm)
{
    if (m_material) disconnect(m_material, &QObject::destroyed, this, nullptr);
    m_material = rm;
    // The tables hold the material by a plain pointer: when it goes (a reload replaces every
    // material) they let go of it too.
    if (rm) connect(rm, &QObject::destroyed, this, [this] { refresh(); });
    m_valuesModel->setReferenceMaterial(rm);
    m_metaModel->setReferenceMaterial(rm);
    m_lightBox->hide();
}

// Empties both tables and brings up the light box. It also runs from the material's destroyed
// signal, when the object is no more than a QObject, so nothing here may call into the material.
void ReferenceMaterialInfoWidget::refresh()
{
    qDebug() << "Refreshing RM tables...";
    m_material = nullptr;
    m_valuesModel->setReferenceMaterial(nullptr);
    m_metaModel->setReferenceMaterial(nullptr);
    m_lightBox->hide();
    showLightBox();
    m_valuesModel->refresh();
    m_metaModel->refresh();
}

// The model's last row is a place to add, not a value. With three rows, last is 2: a click in
// column 4 of row 0 or 1 removes that row, and a click in column 0 of row 2 inserts one there.
void ReferenceMaterialInfoWidget::refMat_table_clicked(const QModelIndex& index)
{
    if (!index.isValid() || !m_material) return;
    const int last = m_valuesModel->rowCount() - 1;
    if (index.column() == 4 && index.row() < last) {
        m_valuesModel->removeRow(index.row());
        m_dataTable->clearSelection();
    } else if (index.column() == 0 && index.row() == last) {
        m_valuesModel->insertRow(index.row());
    }
}

bool ReferenceMaterialInfoWidget::saveTo(const QString& chosen)
{
    if (!m_material) return false;
    QString path = chosen;
    if (!path.endsWith(QLatin1String(".json"))) path += QStringLiteral(".json");
    const QByteArray text = materialDocument(*m_material);
    SafeSaveFile file(path);
    // The tests run left to right and stop at the first failure, so commit is reached only after
    // the whole text has been written.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qWarning() << "Couldn't save file.";
        OvLog().errorWithOrigin(tr("Could not save reference material %1 to %2: %3")
                                    .arg(m_material->name(), path, file.errorString()),
                                OV_ORIGIN);
        return false;
    }
    return true;
}

void ReferenceMaterialInfoWidget::on_saveButton_clicked()
{
    if (!m_material) return;
    // A cell still being edited loses the focus to the button, and Qt's item delegates commit an
    // editor that loses it. The last typed value is then part of what gets saved.
    m_saveButton->setFocus();
    const QString proposed = ReferenceMaterialManager::referenceMaterialFolder() + QLatin1Char('/') + m_material->name() +
                             QStringLiteral(".json");
    const QString chosen = frontdialogs::getSaveFileName(nullptr, tr("Specify this RM file name"), proposed);
    if (chosen.isEmpty()) {
        qDebug() << "User clicked cancel";
        return;
    }
    saveTo(chosen);
}

void ReferenceMaterialInfoWidget::on_renameButton_clicked()
{
    if (!m_material) return;
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Rename Reference Material"));
    dialog.setLabelText(tr("New name (no spaces, only numbers, letters, and underscores):"));
    dialog.setTextValue(m_material->name());
    dialog.setOkButtonText(tr("Rename"));
    if (dialog.exec() != QDialog::Accepted || !m_material) return;
    const QString text = dialog.textValue();
    // Only the material in memory is renamed; this method writes no file. An empty text keeps the
    // old name.
    if (!text.isEmpty()) m_material->setProperty(QStringLiteral("Name"), text);
}

// The copy is written from the material in memory, so it includes edits not yet saved, and the
// original's file is not read.
void ReferenceMaterialInfoWidget::on_copyButton_clicked()
{
    if (!m_material) return;
    const QString source = m_material->property(QStringLiteral("File Path")).toString();
    const QFileInfo sourceInfo(source);
    if (source.isEmpty()) {
        // Without a file the copy would land in whatever folder the program runs in.
        OvLog().warningWithOrigin(tr("Cannot copy %1: it has no file to copy beside").arg(m_material->name()),
                                  QStringLiteral("ReferenceMaterialInfoWidget::on_copyButton_clicked()"));
        frontdialogs::warning(nullptr, tr("Copy reference material"),
                             tr("%1 has no file, so there is no folder to copy it into. Save it first.")
                                 .arg(m_material->name()));
        return;
    }
    // A missing or empty source file is logged but does not stop the copy, which needs only the
    // folder and base name from the path.
    if (!sourceInfo.isFile() || sourceInfo.size() == 0)
        OvLog().debugWithOrigin(tr("Tried to copy %1 but the File Path did not lead to a file").arg(m_material->name()),
                                QStringLiteral("ReferenceMaterialInfoWidget::on_copyButton_clicked()"));
    // For "/data/NIST610.json" the base name is "NIST610", so the copy is called "NIST610_copy"
    // and goes to "/data/NIST610_copy.json".
    const QString baseName = sourceInfo.baseName() + QStringLiteral("_copy");
    const QString copyPath = QDir(sourceInfo.absolutePath()).absoluteFilePath(baseName + QStringLiteral(".json"));

    QJsonObject json;
    m_material->write(json);
    // toObject returns a separate object, so the changed properties have to be inserted into json
    // again. The new name matches the copy's file and tells it from the original in a list.
    QJsonObject properties = json.value(QStringLiteral("Properties")).toObject();
    properties.insert(QStringLiteral("Name"), baseName);
    json.insert(QStringLiteral("Properties"), properties);
    const QByteArray text = QJsonDocument(json).toJson();

    SafeSaveFile file(copyPath);
    if (!file.open(QIODevice::WriteOnly)) {
        OvLog().warningWithOrigin(tr("Could not save new Ref Mat file \"%1\".").arg(copyPath), OV_ORIGIN);
        return;
    }
    const qint64 written = file.write(text);
    if (written < 1 || !file.commit()) {
        OvLog().debugWithOrigin(tr("Could not save the copied Ref Mat \"%1\" because write() said \"%2\". Return value "
                                   "was %3")
                                    .arg(copyPath, file.errorString())
                                    .arg(written),
                                QString::fromLatin1(Q_FUNC_INFO));
    }
}

void ReferenceMaterialInfoWidget::on_deleteButton_clicked()
{
    if (!m_material) return;
    // Taken now because the log line is written after the removal, when the material may be gone.
    const QString name = m_material->name();
    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setText(tr("Delete %1?").arg(name));
    box.setInformativeText(tr("Are you sure you want to delete this Reference Material? It will be removed from your "
                              "disc, not just this experiment. You cannot undo this..."));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() != QMessageBox::Yes || !m_material || !m_manager) return;
    m_manager->removeReferenceMaterialFromDisk(m_material);
    OvLog().information(tr("Deleted Reference Material %1").arg(name));
    // The first of the remaining materials takes the place of the deleted one; with none left, the
    // editor is emptied and covered.
    const QList<ReferenceMaterial*> remaining = m_manager->referenceMaterials();
    if (remaining.isEmpty()) {
        refresh();
        return;
    }
    setReferenceMaterial(remaining.first());
}

void ReferenceMaterialInfoWidget::rmChangedWarning()
{
    if (QSettings().value(warningKey).toInt() == 1) return;
    // Marks the button the message speaks of. exec blocks until the box is closed, and the border
    // is cleared at the end.
    m_saveButton->setStyleSheet(QStringLiteral("border:5px solid #ff0000;"));
    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setText(tr("Changes saved for this experiment only"));
    box.setDetailedText(tr("Your changes will not be saved for other experiments until you click the Save button at the "
                           "top right"));
    box.setStandardButtons(QMessageBox::Ok);
    // Becomes a child of the message box, so it needs no delete and has to be read while box is in
    // scope.
    auto* check = new QCheckBox(tr("Do not show this warning again"));
    box.setCheckBox(check);
    box.exec();
    if (check->isChecked()) {
        QSettings().setValue(warningKey, 1);
        QMessageBox second;
        CommonUI::putInFront(&second);
        second.setText(tr("You can reset all warnings in ostrel's preferences"));
        second.setStandardButtons(QMessageBox::Ok);
        second.exec();
    }
    m_saveButton->setStyleSheet(QString());
}

// Null when no material is shown or when it has been destroyed, so callers must test it, as
// pasteText does.
ReferenceMaterial* ReferenceMaterialInfoWidget::referenceMaterial() const
{
    return m_material.data();
}
