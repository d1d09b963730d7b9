/*
 * Shows the reference materials as a searchable tree beside a details pane and writes new material
 * files, either empty or filled with GeoReM values obtained through a Python script. Tree indexes
 * belong to the proxy and are mapped to the source model before a material is looked up for the
 * details pane. Both ways of creating a material check the folder first, fill a local
 * ReferenceMaterial and end in writeNewFile, which saves it as JSON. New materials are not handed
 * to the manager here; the tree and the details pane refresh when the manager emits
 * referenceMaterialsChanged.
 */
#include "widgets/databrowser/referencematerialbrowser.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "elements/periodictabledb.h"
#include "log/log.h"
#include "models/referencematerialtreemodel.h"
#include "proxies/filterproxymodels.h"
#include "python/ostrelpyobject.h"
#include "python/ostrelpython.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/databrowser/referencematerialinfowidget.h"
#include "widgets/iconbutton.h"
#include "system/installlayout.h"
#include "writers/outputfile.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

const QString folderKey = QStringLiteral("Paths/ReferenceMaterialPath");
const QString pagesKey = QStringLiteral("GeoReM/PagesFolder");
const QString documentationLink =
    QStringLiteral("<a href=\"https://ostrel-software.github.io/docs/configured-folders\">the documentation</a>");

QString defaultReferenceMaterialFolder()
{
    return installlayout::dataFolder() + QStringLiteral("/ReferenceMaterials");
}

// The setting is read afresh on each call, so a changed folder applies to the next file written.
QString referenceMaterialFolder()
{
    return QSettings().value(folderKey, defaultReferenceMaterialFolder()).toString();
}

// Returns true silently. Otherwise it has already shown a modal warning when it returns false, so
// callers simply stop.
bool referenceMaterialFolderWritable()
{
    const QString folder = referenceMaterialFolder();
    // The probe is a file of its own, never one of the user's.
    bool writable = QFileInfo(folder).isWritable();
    // isWritable can say yes where creating a file still fails, for instance because of access
    // rules it does not consult, so a real file is created as proof. QTemporaryFile replaces the
    // XXXXXX with unique characters and deletes the file at the end of this block.
    if (writable) {
        QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe-XXXXXX")));
        writable = probe.open();
    }
    if (writable) return true;
    // The folder is escaped because the text is rendered as HTML. Both arguments go in with one
    // call, so a folder name that contains "%2" is left as it is.
    QMessageBox box(QMessageBox::Warning, QObject::tr("Reference materials"),
                    QObject::tr("<p>It appears that you do not have permission to write to the reference materials "
                                "path:</p><p>%1</p><p>For more information on this problem see %2.</p>")
                        .arg(folder.toHtmlEscaped(), documentationLink),
                    QMessageBox::Ok);
    CommonUI::putInFront(&box);
    box.setTextFormat(Qt::RichText);
    box.exec();
    return false;
}

// Holds what differs between the two GeoReM collections, so that importGeoReM can serve both with
// one flow: the Python functions to call, the settings keys of the cached name list and its date,
// and the warnings. The warnings are kept as source texts and pass through tr() only when shown,
// so they follow the language in use at that moment. The %1 in dataWarning receives the GeoReM
// name.
struct Collection {
    const char* optionsFunction;
    QString optionsKey;
    QString dateKey;
    const char* dataFunction;
    const char* optionsWarning;
    const char* dataWarning;
};

const Collection preferredCollection{
    "get_preferred_options",
    QStringLiteral("GeoReM/PreferredOptions"),
    QStringLiteral("GeoReM/PreferredCacheDate"),
    "get_preferred_rm_data",
    QT_TRANSLATE_NOOP("ReferenceMaterialBrowser",
                      "Unable to get preferred options from GeoReM. Please check your connection and try again."),
    QT_TRANSLATE_NOOP("ReferenceMaterialBrowser",
                      "Failed to get preferred data for %1. Check your connection and try again.")};

// The cache keys must differ from those of the preferred collection, or one name list would
// overwrite the other.
const Collection publishedCollection{
    "get_published_options",
    QStringLiteral("GeoReM/PublishedOptions"),
    QStringLiteral("GeoReM/PublishedCacheDate"),
    "get_published_rm_data",
    QT_TRANSLATE_NOOP("ReferenceMaterialBrowser",
                      "Unable to get published options from GeoReM. Please check your connection and try again."),
    QT_TRANSLATE_NOOP("ReferenceMaterialBrowser",
                      "Failed to get published data for %1. Check your connection and try again.")};

} // namespace

ReferenceMaterialBrowser::ReferenceMaterialBrowser(DataManager* dataManager, ReferenceMaterialManager* rmManager,
                                                   QWidget* parent)
    : QWidget(parent), m_data(dataManager), m_rms(rmManager)
{
    setObjectName(QStringLiteral("ReferenceMaterialBrowser"));
    resize(697, 523);
    const browserparts::TreePane pane = browserparts::addTreePane(this);
    m_splitter = pane.splitter;
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_frame = pane.frame;
    m_filter = pane.filter;
    m_filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_newButton = iconButton(m_frame, QStringLiteral("newButton"), 0xf067, Qt::ToolButtonTextBesideIcon);
    m_newButton->setPopupMode(QToolButton::InstantPopup);
    pane.row->addWidget(m_newButton);
    m_tree = pane.tree;
    m_tree->setAlternatingRowColors(false);
    m_tree->setRootIsDecorated(true);
    m_tree->setAutoExpandDelay(0);
    m_info = new ReferenceMaterialInfoWidget(m_splitter);
    browserparts::addDetailsPane(m_splitter, m_info, QStringLiteral("rmInfoWidget"), QSizePolicy::Preferred);
    // This needs the filter and the button, so it can run only after both have been created.
    retranslate();
    m_info->setRefMatManager(rmManager);

    m_model = new ReferenceMaterialTreeModel(rmManager, this);
    m_proxy = new RMTreeProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_tree->setModel(m_proxy);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    connect(m_filter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    // A model reset makes the tree forget which branches were open, so they are all opened again.
    connect(m_model, &QAbstractItemModel::modelReset, m_tree, &QTreeView::expandAll);
    // setModel gives the tree a new selection model, so this connection has to come after it. It
    // covers moves by keyboard as well as by mouse; an empty selection leaves the details pane as
    // it is.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                if (!selected.indexes().isEmpty()) setSource(selected.indexes().first());
            });
    // Clicking a row that is already selected changes no selection, so this connection is what
    // shows its details again. A click on another row reaches setSource by both connections.
    connect(m_tree, &QTreeView::clicked, this, &ReferenceMaterialBrowser::setSource);
    connect(m_tree, &QTreeView::doubleClicked, this, &ReferenceMaterialBrowser::changeRMname);
    if (rmManager) {
        connect(rmManager, &ReferenceMaterialManager::referenceMaterialsChanged, m_model,
                &ReferenceMaterialTreeModel::refresh);
        connect(rmManager, &ReferenceMaterialManager::referenceMaterialsChanged, m_info,
                &ReferenceMaterialInfoWidget::refresh);
    }
    m_tree->header()->hide();
    // The connection to modelReset covers later resets only, so the initial content is expanded
    // here.
    m_tree->expandAll();

    auto* menu = new QMenu(m_newButton);
    menu->addAction(tr("New Empty Ref Mat"), this, &ReferenceMaterialBrowser::newEmptyReferenceMaterial);
    menu->addAction(tr("From GeoReM preferred values"), this, &ReferenceMaterialBrowser::importGeoReMPreferred);
    menu->addAction(tr("From GeoReM published values"), this, &ReferenceMaterialBrowser::importGeoReMPublished);
    m_newButton->setMenu(menu);
}

ReferenceMaterialBrowser::~ReferenceMaterialBrowser() = default;

void ReferenceMaterialBrowser::retranslate()
{
    setWindowTitle(tr("Form"));
    m_filter->setToolTip(tr("Search for a reference material by name"));
    m_filter->setPlaceholderText(tr("Search..."));
    m_newButton->setText(tr("Add"));
}

void ReferenceMaterialBrowser::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Expects an index of the proxy, as the tree delivers it. Rows that stand for no material give a
// null pointer, and the details pane then shows its light box instead.
void ReferenceMaterialBrowser::setSource(QModelIndex index)
{
    ReferenceMaterial* material = m_model->referenceMaterial(m_proxy->mapToSource(index));
    if (material) {
        m_info->setReferenceMaterial(material);
    } else {
        qDebug() << "Not a reference material!";
        m_info->showLightBox();
    }
}

void ReferenceMaterialBrowser::changeRMname(QModelIndex index)
{
    if (ReferenceMaterial* material = m_model->referenceMaterial(m_proxy->mapToSource(index)))
        qDebug() << "User trying to change RM name... for RM = " << material->property(QStringLiteral("Name")).toString();
    else
        qDebug() << "Not a reference material!";
}

// Both kinds of slash are refused on every platform, so the name stays a single file directly
// inside the folder: "SRM 610" passes, "SRM/610" does not. Only the test for emptiness trims the
// name; blanks at the ends of an accepted name become part of the file name.
bool ReferenceMaterialBrowser::isUsableFileName(const QString& name)
{
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Tells the user why a name is refused. importGeoReM calls it before fetching, and writeNewFile
// calls it again for every new file.
bool ReferenceMaterialBrowser::acceptFileName(const QString& name)
{
    if (isUsableFileName(name)) return true;
    frontdialogs::warning(this, tr("Reference materials"),
                         tr("\"%1\" cannot name a reference-material file: the name must not be empty, \".\" or "
                            "\"..\", and must not hold \"/\" or \"\\\".")
                             .arg(name));
    return false;
}

// Saves the material as name.json in the configured folder and returns true only after the commit
// has succeeded. A refused name, a file the user wants to keep and a failed write all return
// false.
bool ReferenceMaterialBrowser::writeNewFile(const QString& name, const ReferenceMaterial& material)
{
    if (!acceptFileName(name)) return false;
    const QString path = referenceMaterialFolder() + QLatin1Char('/') + name + QStringLiteral(".json");
    if (QFileInfo::exists(path)) {
        // No is the default button, so pressing Enter by habit does not replace an existing file.
        const auto answer = frontdialogs::question(this, tr("Reference materials"),
                                                  tr("The file %1 exists already. Replace it?").arg(path),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return false;
    }
    QJsonObject json;
    material.write(json);
    const QByteArray text = QJsonDocument(json).toJson();
    SafeSaveFile file(path);
    // The conditions run from left to right and stop at the first failure, so commit is reached
    // only when the whole text has been accepted; a short write is not committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        OvLog().errorWithOrigin(tr("Could not create reference material file. Abort!"), OV_ORIGIN);
        return false;
    }
    return true;
}

void ReferenceMaterialBrowser::newEmptyReferenceMaterial()
{
    // The folder is tested before the name is asked for, so the user does not type one in vain.
    if (!referenceMaterialFolderWritable()) return;
    bool ok = false;
    const QString name =
        frontdialogs::getText(this, tr("New reference material name?"), tr("Reference material name:"), QLineEdit::Normal,
                              QString(), &ok);
    // Cancel and an empty name end quietly. A name made of blanks goes on to writeNewFile, which
    // refuses it with a message.
    if (!ok || name.isEmpty()) return;
    ReferenceMaterial material;
    material.setProperty(QStringLiteral("Name"), name);
    material.setProperty(QStringLiteral("Matrix"), QStringLiteral("Unspecified"));
    material.setProperty(QStringLiteral("Locked"), false);
    writeNewFile(name, material);
}

void ReferenceMaterialBrowser::importGeoReMPreferred()
{
    importGeoReM(true);
}

void ReferenceMaterialBrowser::importGeoReMPublished()
{
    importGeoReM(false);
}

// Adds one result per entry of the map. The key is the name of the analyte, and the entry is
// itself a map with "value", "uncert" and "units"; a missing number reads as 0. The unit text
// selects the result unit, and oxides given in mass percent are converted to their element on the
// way.
void ReferenceMaterialBrowser::addGeoReMValues(ReferenceMaterial& material, const QVariantMap& items)
{
    // Captures a leading capital with an optional small letter: "SiO2" gives "Si", "K2O" gives
    // "K". It is static so that the pattern is built only once.
    static const QRegularExpression symbolPattern(QStringLiteral("([A-Z][a-z]?).*"));
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QVariantMap item = it.value().toMap();
        QString name = it.key();
        double value = item.value(QStringLiteral("value")).toDouble();
        double uncertainty = item.value(QStringLiteral("uncert")).toDouble();
        const QString units = item.value(QStringLiteral("units")).toString();
        // An entry without any unit text is taken as a ratio; a text that matches neither branch
        // below becomes unknown.
        Result::Units unit = Result::ratio;
        // The micro sign is given by its code point, U+00B5. The Greek letter mu, U+03BC, looks
        // alike but does not match here and ends as unknown.
        if (units.contains(QString(QChar(0x00B5)) + QStringLiteral("g/g"))) {
            unit = Result::ppm;
        } else if (units.contains(QStringLiteral("%m/m"))) {
            unit = Result::wtpc;
            // An oxide of an element (SiO2, Fe2O3) becomes the element; names such as "LOI" whose
            // leading letters are no element keep their name.
            const QRegularExpressionMatch m = symbolPattern.match(name);
            // The search for "O" starts at the second character, so "Os" is not mistaken for an
            // oxide, and "Mo" has only a small "o".
            if (name.indexOf(QLatin1Char('O'), 1) >= 1 && m.hasMatch() &&
                PeriodicTable().elements.contains(m.captured(1))) {
                const double factor = PeriodicTable().oxideFactor(name);
                // Without a usable factor, the entry keeps its oxide name and its numbers.
                // Otherwise value and uncertainty are divided alike, which keeps the relative
                // uncertainty: with a factor of 2, 50 ± 1 becomes 25 ± 0.5.
                if (factor > 0 && std::isfinite(factor)) {
                    value /= factor;
                    uncertainty /= factor;
                    name = m.captured(1);
                }
            }
        } else if (!units.isEmpty()) {
            unit = Result::unknown;
        }
        material.addResult(name, value, uncertainty, unit, true);
    }
}

// Runs the whole import: load the script, get the list of names from the cache or from Python, let
// the user choose, fetch the values and write the file. Each step that fails or is cancelled
// returns before anything is written.
void ReferenceMaterialBrowser::importGeoReM(bool preferred)
{
    const Collection& c = preferred ? preferredCollection : publishedCollection;
    if (!referenceMaterialFolderWritable()) return;

    OstrelPython& python = OvPy();
    // The functions called by name below are looked up in the main module, so the script has to be
    // evaluated there first.
    python.evalFileInline(QStringLiteral(":/lib/GeoReM.py"), python.mainModule());
    // The script reads its pages from this folder; handed over as data, never as code.
    const QString pages = QSettings()
                              .value(pagesKey, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                                   QStringLiteral("/GeoReM"))
                              .toString();
    // This has to be set before the first call below, because the functions run only then.
    python.mainModule().addVariable(QStringLiteral("GEOREM_PAGES_FOLDER"), pages);

    QSettings settings;
    QStringList options = settings.value(c.optionsKey).toStringList();
    // A missing date counts as now, which gives an age of 0 days, so without a date only an empty
    // list triggers a new request.
    const QDateTime cached = settings.value(c.dateKey, QDateTime::currentDateTime()).toDateTime();
    // A list that is 30 days old is still used; at 31 days it is requested again.
    if (options.isEmpty() || cached.daysTo(QDateTime::currentDateTime()) > 30) {
        options = python.call(QLatin1String(c.optionsFunction), python.mainModule()).toStringList();
        // An empty answer is stored too, but since an empty list always triggers a request, the
        // next import asks again.
        settings.setValue(c.optionsKey, options);
        settings.setValue(c.dateKey, QDateTime::currentDateTime());
    }
    if (options.isEmpty()) {
        frontdialogs::warning(this, QStringLiteral("GeoReM"), tr(c.optionsWarning), QMessageBox::Ok);
        return;
    }

    // The dialog lives on the stack until this function returns, so its fields can still be read
    // after exec() has closed it.
    QDialog dialog;
    CommonUI::putInFront(&dialog);
    dialog.setObjectName(QStringLiteral("GeoReMDialog"));
    dialog.setWindowTitle(tr("GeoReM Reference Material Importer"));
    auto* form = new QFormLayout(&dialog);
    // Exactly one of these two is created, and the one that is not null tells the code after the
    // dialog where to read the chosen name.
    QComboBox* combo = nullptr;
    QListWidget* list = nullptr;
    if (preferred) {
        combo = new QComboBox(&dialog);
        combo->setObjectName(QStringLiteral("georemNameComboBox"));
        combo->setEditable(false);
        combo->addItems(options);
        form->addRow(tr("GeoReM reference material name"), combo);
    } else {
        auto* search = new QLineEdit(&dialog);
        search->setObjectName(QStringLiteral("georemSearchLineEdit"));
        search->setClearButtonEnabled(true);
        search->setPlaceholderText(tr("Search..."));
        form->addRow(tr("GeoReM reference material name"), search);
        list = new QListWidget(&dialog);
        list->setObjectName(QStringLiteral("georemNameList"));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->addItems(options);
        form->addRow(list);
        connect(search, &QLineEdit::textEdited, list, [list](const QString& text) {
            // Every row is hidden first and the matches are then shown again. MatchContains
            // ignores case, and clearing the search brings all rows back.
            for (int i = 0; i < list->count(); ++i) list->item(i)->setHidden(true);
            for (QListWidgetItem* item : list->findItems(text, Qt::MatchContains)) item->setHidden(false);
        });
    }
    auto* nameEdit = new QLineEdit(&dialog);
    nameEdit->setObjectName(QStringLiteral("nameLineEdit"));
    form->addRow(tr("ostrel reference material name"), nameEdit);
    auto* matrixEdit = new QLineEdit(&dialog);
    matrixEdit->setObjectName(QStringLiteral("matrixLineEdit"));
    form->addRow(tr("Matrix"), matrixEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return;

    QString georemName;
    if (combo) {
        georemName = combo->currentText();
    } else if (list && list->currentItem()) {
        georemName = list->currentItem()->text();
    }
    // Nothing chosen in the published list: there is nothing to fetch.
    if (georemName.isEmpty()) return;
    // A name that cannot be the file's is refused before anything is fetched.
    if (!acceptFileName(nameEdit->text())) return;

    // The chosen name is passed as an argument and does not become part of any Python source text.
    const QVariantMap items =
        python.call(QLatin1String(c.dataFunction), python.mainModule(), QVariantList{georemName}).toMap();
    // A result that is no map converts to an empty one, so a failed call also ends here.
    if (items.isEmpty()) {
        frontdialogs::warning(this, QStringLiteral("GeoReM"), tr(c.dataWarning).arg(georemName), QMessageBox::Ok);
        return;
    }
    // This object serves only to produce the JSON and is gone when the function returns.
    ReferenceMaterial material;
    material.setProperty(QStringLiteral("Name"), nameEdit->text());
    material.setProperty(QStringLiteral("Matrix"),
                         matrixEdit->text().isEmpty() ? QStringLiteral("Unspecified") : matrixEdit->text());
    material.setProperty(QStringLiteral("Locked"), false);
    addGeoReMValues(material, items);
    // The same name serves as the material's Name property and as the file name. If such a file
    // exists, the user is asked only now, after the values have been fetched.
    writeNewFile(nameEdit->text(), material);
}
