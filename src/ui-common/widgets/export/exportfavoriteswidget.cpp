/*
 * Shows the stored export favourites in a list and lets the user export with one, rename it, or
 * move the whole set to and from a JSON file. The list, its model and its delegate are wired
 * together in the constructor, and a chosen favourite leaves the widget through the exportClicked
 * signal. Writing a file goes through the model's rows, whereas importing merges the file into the
 * array held in QSettings and then has the model read again. Both directions start their file
 * dialog in the same remembered folder.
 */
#include "widgets/export/exportfavoriteswidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "delegates/itemdelegates.h"
#include "log/log.h"
#include "models/exportfavoritesmodel.h"
#include "undo/removeexportconfigcommand.h"
#include "widgets/export/exportconfigrenamewidget.h"
#include "writers/outputfile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QString kIoPath = QStringLiteral("export/lastiopath");
const QString kFavorites = QStringLiteral("export/favorites");
// Holds whole seconds only, so two times less than a second apart can become the same text.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");
// A favourites file is a few kilobytes per favourite; anything larger than this is not one.
const qint64 kMaxFavoritesFileBytes = 64 * 1024 * 1024;

} // namespace

ExportFavoritesWidget::ExportFavoritesWidget(QWidget* parent) : QWidget(parent)
{
    // Registration under this name lets the type travel as a signal argument through queued
    // connections.
    qRegisterMetaType<ExportConfig>("ExportConfig");
    setObjectName(QStringLiteral("ExportFavouritesWidget"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch();
    m_toolButton = new QToolButton(this);
    m_toolButton->setObjectName(QStringLiteral("toolButton"));
    m_toolButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A click opens the menu at once, so the button needs no clicked handler of its own.
    m_toolButton->setPopupMode(QToolButton::InstantPopup);
    m_exportButton = new QPushButton(this);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    buttons->addWidget(m_toolButton);
    buttons->addWidget(m_exportButton);
    outer->addLayout(buttons);
    auto* area = new QHBoxLayout;
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("favoritesList"));
    m_list->setMaximumSize(800, 600);
    area->addWidget(m_list);
    outer->addLayout(area, 1);

    m_exportButton->setIcon(CUI().icon(0xF0C7));
    m_exportButton->setProperty("ostrel_type", QStringLiteral("BigButton"));

    m_model = new ExportFavoritesModel(this);
    m_delegate = new ExportFavoriteDelegate(this, true);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);

    connect(m_delegate, &ExportFavoriteDelegate::deleteClicked, m_model, &ExportFavoritesModel::deleteConfig);
    connect(m_delegate, &ExportFavoriteDelegate::renameClicked, this, &ExportFavoritesWidget::renameConfig);
    connect(m_delegate, &ExportFavoriteDelegate::editClicked, this, &ExportFavoritesWidget::editConfig);
    connect(m_exportButton, &QPushButton::clicked, this, &ExportFavoritesWidget::sendExportInfo);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked);

    m_toolButton->setIcon(CUI().icon(0xF0AD));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("configurationsMenu"));
    // The section and both actions start with empty texts, which retranslate() fills in.
    m_section = m_menu->addSection(QString());
    m_importAction = m_menu->addAction(QString());
    m_importAction->setObjectName(QStringLiteral("importAction"));
    m_exportAction = m_menu->addAction(QString());
    m_exportAction->setObjectName(QStringLiteral("exportAction"));
    connect(m_importAction, &QAction::triggered, this, &ExportFavoritesWidget::askAndImport);
    connect(m_exportAction, &QAction::triggered, this, &ExportFavoritesWidget::askAndExport);
    m_toolButton->setMenu(m_menu);
    // This has to come last: retranslate() dereferences the buttons, the section and both actions,
    // so they must all exist by now.
    retranslate();
}

ExportFavoritesWidget::~ExportFavoritesWidget() = default;

void ExportFavoritesWidget::retranslate()
{
    // The form's texts belong to the translation context of its form, "ExportFavouritesWidget".
    const auto text = [](const char* source) { return QCoreApplication::translate("ExportFavouritesWidget", source); };
    // The lambda passes its text on as a variable, which the translation tools cannot extract; the
    // macro marks each literal for them and names the context.
    m_toolButton->setText(text(QT_TRANSLATE_NOOP("ExportFavouritesWidget", "Configurations")));
    m_exportButton->setText(text(QT_TRANSLATE_NOOP("ExportFavouritesWidget", "Export")));
    m_section->setText(text(QT_TRANSLATE_NOOP("ExportFavouritesWidget", "Configurations")));
    m_importAction->setText(text(QT_TRANSLATE_NOOP("ExportFavouritesWidget", "Import")));
    m_exportAction->setText(text(QT_TRANSLATE_NOOP("ExportFavouritesWidget", "Export")));
}

void ExportFavoritesWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ExportFavoritesWidget::sendExportInfo()
{
    // A view has a selection model only once a model is set, so a missing one counts as nothing
    // selected. Rows without display data are then dropped, and when several remain only the first
    // is exported.
    QModelIndexList rows = m_list->selectionModel() ? m_list->selectionModel()->selectedRows() : QModelIndexList();
    // The placeholder row of an empty list holds no favourite.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const QModelIndex& i) { return !i.data().isValid(); }),
               rows.end());
    if (rows.isEmpty()) {
        OvLog().information(QStringLiteral("Export was clicked, but no export configuration was selected. Please "
                                           "select one from the list and try again."),
                            QDateTime::currentDateTime());
        return;
    }
    emit exportClicked(m_model->configAtIndex(rows.first()));
}

// Renaming happens in place: the list opens its editor on the row, so only the index is used and
// the configuration that comes with the signal is ignored.
void ExportFavoritesWidget::renameConfig(ExportConfig, const QModelIndex& index)
{
    if (index.isValid()) m_list->edit(index);
}

// Opens the name pop-up without waiting for it; the pop-up gets the model and stores the favourite
// itself. It deletes itself on closing, so no pointer is kept here.
void ExportFavoritesWidget::makeFavorite(ExportConfig config)
{
    auto* layout = new QVBoxLayout;
    auto* popup = new ExportConfigRenameWidget(layout, m_model, std::move(config));
    popup->resize(150, 100);
    // Centres the pop-up over the parent's top edge: 75 is half of its width of 150, so in a
    // parent 500 wide it starts at x = 175.
    if (QWidget* parent = parentWidget())
        popup->move(parent->mapToGlobal(QPoint(parent->width() / 2 - 75, 0)));
    popup->show();
}

void ExportFavoritesWidget::askAndExport()
{
    const QString start = QSettings().value(kIoPath, QDir::homePath()).toString();
    const QString path = frontdialogs::getSaveFileName(this, tr("Save export favourites to file"), start);
    if (path.isEmpty()) return;
    exportFavoritesToFile(path);
}

void ExportFavoritesWidget::exportFavoritesToFile(const QString& path)
{
    QJsonArray array;
    const QDateTime now = QDateTime::currentDateTime();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex index = m_model->index(r, 0);
        // The placeholder row is not a favourite and must not reach the file.
        if (!index.data().isValid()) continue;
        // The row number becomes the age in seconds: with now at 12:00:00, rows 0, 1 and 2 are
        // written as 12:00:00, 11:59:59 and 11:59:58. A smaller step would be lost in the date
        // format.
        const ExportConfig c = m_model->configAtIndex(index);
        QJsonObject o;
        o.insert(QStringLiteral("name"), c.name);
        // One second apart, newest first, so that reading the file back keeps the shown order.
        o.insert(QStringLiteral("lastUsed"), now.addSecs(-r).toString(kDateFormat));
        o.insert(QStringLiteral("created"), c.created.toString(kDateFormat));
        o.insert(QStringLiteral("type"), c.type);
        o.insert(QStringLiteral("config"), QJsonObject::fromVariantMap(c.config));
        array.append(o);
    }
    SafeSaveFile file(path);
    // The chain stops at the first failure, so commit() is reached only after the whole text was
    // accepted, and any failing step leads to the warning.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(QJsonDocument(array).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
    if (!written) {
        frontdialogs::warning(this, tr("Export favourites"),
                             tr("The export favourites could not be written to %1.").arg(path));
        return;
    }
    // The folder is remembered only after a successful write; importing reads this setting but
    // does not change it.
    QSettings().setValue(kIoPath, QFileInfo(path).absolutePath());
}

void ExportFavoritesWidget::askAndImport()
{
    const QString start = QSettings().value(kIoPath, QDir::homePath()).toString();
    const QString path = frontdialogs::getOpenFileName(this, tr("Load export favourites from file"), start);
    if (path.isEmpty()) return;
    importFavoritesFromFile(path);
}

// Merges a favourites file into the stored list, asking about each name that is already there.
// Text that is not a JSON array yields no incoming entries, so the stored entries are written back
// unchanged.
void ExportFavoritesWidget::importFavoritesFromFile(const QString& path)
{
    QByteArray text;
    QFile file(path);
    // Checked before reading, so that an oversized file is never loaded into memory.
    if (file.size() > kMaxFavoritesFileBytes) {
        frontdialogs::warning(this, tr("Export configuration import"),
                             tr("%1 is too large to be a file of export favourites.").arg(path));
        return;
    }
    if (file.open(QIODevice::ReadOnly)) text = file.readAll();
    const QJsonArray incoming = QJsonDocument::fromJson(text).array();

    // A stored list that cannot be read is left alone: writing the import over it would lose it.
    const QByteArray storedText = QSettings().value(kFavorites).toByteArray();
    const QJsonDocument storedDoc = QJsonDocument::fromJson(storedText);
    // An empty setting is fine and simply means that there are no favourites yet.
    if (!storedText.trimmed().isEmpty() && !storedDoc.isArray()) {
        frontdialogs::warning(this, tr("Export configuration import"),
                             tr("The stored export favourites could not be read, so nothing was imported."));
        return;
    }

    // The current list grows during the import; the last entry of each name is found through a stack
    // of positions per name, and replaced entries are only marked, so the import stays linear.
    std::vector<QJsonObject> current;
    std::vector<bool> removed;
    QHash<QString, QList<int>> byName;
    // Keeps the three containers in step: current and removed grow together, and the new position
    // goes on top of its name's stack. Names added from the file are therefore found too, so a
    // name occurring twice in it raises the question at its second entry.
    auto append = [&](const QJsonObject& o) {
        byName[o.value(QStringLiteral("name")).toString()].append(int(current.size()));
        current.push_back(o);
        removed.push_back(false);
    };
    // Every stored entry takes one place in current, even one that is not an object, so positions
    // below the stored count match the stored array. Such an entry is marked removed and gets no
    // name, as only its original is written back.
    for (const QJsonValue& v : storedDoc.array()) {
        // Entries of any form are kept as they are stored.
        current.push_back(v.toObject());
        removed.push_back(!v.isObject());
        if (v.isObject()) byName[v.toObject().value(QStringLiteral("name")).toString()].append(int(current.size()) - 1);
    }
    QJsonArray keptAsStored = storedDoc.array();

    const QStringList choices{tr("Skip"), tr("Replace"), tr("Add")};
    for (const QJsonValue& v : incoming) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        // The reference stays valid across append(): the lookup has already created this key, so
        // append() finds it and inserts no other.
        QList<int>& same = byName[name];
        if (same.isEmpty()) {
            append(o);
            continue;
        }
        bool ok = false;
        const QString answer = frontdialogs::getItem(
            this, tr("Export configuration import"),
            tr("An export configuration named %1 already exists.\nWhat would you like to do?").arg(name), choices, 0,
            false, &ok);
        // Cancelling the question counts as Skip for this entry, and the import goes on with the
        // next one.
        if (!ok || answer == choices.at(0)) continue;
        if (answer == choices.at(1)) {
            // Replace takes the newest entry of that name and puts the new one at the end. With A
            // and B stored, replacing A marks position 0, appends at position 2 and gives B, A.
            // Add leaves the old entry, so both share the name and a later Replace hits the newer
            // one.
            removed[size_t(same.takeLast())] = true;
            append(o);
        } else {
            append(o);
        }
    }

    QJsonArray result;
    const int storedCount = keptAsStored.size();
    for (size_t i = 0; i < current.size(); ++i) {
        // This test must precede the removed check, since non-object entries carry that mark and
        // would otherwise be dropped.
        if (int(i) < storedCount && !keptAsStored.at(int(i)).isObject()) {
            result.append(keptAsStored.at(int(i)));
            continue;
        }
        if (!removed[i]) result.append(current[i]);
    }
    // The merged list is written before the model reads, so that the read can pick it up.
    RemoveExportConfigCommand::writeFavorites(result);
    m_model->readFavorites();
    m_model->updateFavorites();
}
