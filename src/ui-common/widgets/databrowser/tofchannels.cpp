/*
 * Lets the user choose which channels of time-of-flight files are imported, and imports further
 * channels from a file already loaded. The channel sources open a file through a plug-in importer,
 * ask it by method name for its channels, and keep the choice in QSettings under a key per kind of
 * file. The channel widget offers those names with tick boxes and saves the ticks there. The
 * dialog lends its own ticks to the same key while its importer runs, then puts the former choice
 * back, so the settings are the channel between these classes and the importers.
 */
#include "widgets/databrowser/tofchannels.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "datamanager/ostrelimportedfile.h"
#include "elements/periodictabledb.h"
#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/iconbutton.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <string>

namespace {

const QString lastPathKey = QStringLiteral("LastPath");

// Reads the key that setOptions writes, for example icpTOF/Channels. With nothing stored the list
// is empty, and loadOptions then ticks nothing.
QStringList storedChoice(const QString& group)
{
    return QSettings().value(group + QStringLiteral("/Channels")).toStringList();
}

// An importer instance of the named plug-in; null, with the reason in the text, when there is none.
std::unique_ptr<AbstractImporter> makeImporter(const QString& name, QString* why = nullptr)
{
    // Turns an exception from the plug-in manager into a null result, so callers have a single
    // failure to test for.
    try {
        AbstractImporter* importer = Plugins().createImporter(name);
        if (!importer && why) *why = QStringLiteral("no instance of %1").arg(name);
        return std::unique_ptr<AbstractImporter>(importer);
    } catch (const std::exception& e) {
        if (why) *why = QString::fromUtf8(e.what());
    }
    return {};
}

// The texts of one kind of time-of-flight file: the title of its warnings, the file dialog's caption
// and filter, and the warnings for a missing plug-in and for a file of another kind.
struct FileTexts
{
    QString title;
    QString caption;
    QString filter;
    QString noImporter;
    QString wrongFormat;
};

// The named importer holding the file (the user picks one when no path is given); null, with a
// warning shown, when the plug-in is missing or does not take the file. `path` gets the file.
std::unique_ptr<AbstractImporter> openFile(const QString& given, const QString& importerName,
                                           const FileTexts& texts, QString& path)
{
    path = given;
    if (path.isEmpty()) {
        path = frontdialogs::getOpenFileName(nullptr, texts.caption,
                                            QSettings().value(lastPathKey, QDir::homePath()).toString(),
                                            texts.filter);
        // A cancelled dialog gives null without a warning, unlike the two failures below.
        if (path.isEmpty()) return {};
    }
    std::unique_ptr<AbstractImporter> importer = makeImporter(importerName);
    if (!importer) {
        frontdialogs::warning(nullptr, texts.title, texts.noImporter, QMessageBox::Ok);
        return {};
    }
    // The file name has to be set first, since the format check concerns that file.
    importer->setFileName(path);
    if (!importer->correctFormat()) {
        frontdialogs::warning(nullptr, texts.title, texts.wrongFormat, QMessageBox::Ok);
        return {};
    }
    return importer;
}

} // namespace

TOFChannelsIO::TOFChannelsIO(QString settingsPath) : m_settingsPath(std::move(settingsPath)) {}

TOFChannelsIO::~TOFChannelsIO() = default;

void TOFChannelsIO::setOptions(const QStringList& channels)
{
    // Writes the same key as storedChoice reads: the group is the settings path, the entry is
    // Channels. An empty list is stored as such and means no restriction to the importer.
    QSettings settings;
    settings.beginGroup(m_settingsPath);
    settings.setValue(QStringLiteral("Channels"), channels);
    settings.endGroup();
}

ICPTOFIO::ICPTOFIO() : TOFChannelsIO(QStringLiteral("icpTOF")) {}

QStringList ICPTOFIO::getOptions(const QString& given)
{
    QString path;
    const std::unique_ptr<AbstractImporter> importer = openFile(
        given, QStringLiteral("ICPTOFImporter"),
        {QStringLiteral("icpTOF"), QObject::tr("Select an icpTOF file"), QObject::tr("icpTOF files (*.h5);;"),
         QObject::tr("Could not create icpTOF import plugin instance."),
         QObject::tr("Selected file does not seem to be in icpTOF h5 format.")},
        path);
    if (!importer) return {};
    QStringList labels;
    // The plug-in's methods are called by name, so its class need not be known here; they must be
    // slots or invokable. If a name is not found, invokeMethod returns false and the labels stay
    // empty. Keep readLabels ahead of allLabels, whose result is used.
    QMetaObject::invokeMethod(importer.get(), "readLabels", Qt::DirectConnection);
    // A return value needs a direct call; a queued one could not deliver it.
    QMetaObject::invokeMethod(importer.get(), "allLabels", Qt::DirectConnection, Q_RETURN_ARG(QStringList, labels));
    qDebug() << "Labels: " << labels;
    // Stored once the file has been accepted, so a cancelled dialog or a file of the wrong format
    // leaves the former starting place for the next dialog.
    QSettings().setValue(lastPathKey, path);
    return labels;
}

VitesseIO::VitesseIO() : TOFChannelsIO(QStringLiteral("Vitesse")) {}

QStringList VitesseIO::getOptions(const QString& given)
{
    QString path;
    const std::unique_ptr<AbstractImporter> importer =
        openFile(given, QStringLiteral("VitesseText"),
                 {QStringLiteral("Vitesse"), QObject::tr("Select a Vitesse file"),
                  QObject::tr("Vitesse files (*.vit *.csv)"),
                  QObject::tr("Could not create Vitesse import plugin instance."),
                  QObject::tr("Selected file does not seem to be in Vitesse format.")},
                 path);
    if (!importer) return {};
    QStringList inner;
    QMetaObject::invokeMethod(importer.get(), "embeddedFileNames", Qt::DirectConnection,
                              Q_RETURN_ARG(QStringList, inner));
    std::string content;
    // A file without embedded files is read as it is; otherwise the first embedded file supplies
    // the channels, and the others are not looked at.
    if (inner.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        // The length is passed explicitly, so a zero byte in the file does not cut the content
        // short.
        content.assign(bytes.constData(), size_t(bytes.size()));
    } else {
        QMetaObject::invokeMethod(importer.get(), "embeddedFileContent", Qt::DirectConnection,
                                  Q_RETURN_ARG(std::string, content), Q_ARG(QString, inner.first()));
    }
    QStringList channels;
    // The type names in these macros are compared as text with the method's signature, so
    // std::string has to be spelled as the plug-in declares it.
    QMetaObject::invokeMethod(importer.get(), "channelsForContent", Qt::DirectConnection,
                              Q_RETURN_ARG(QStringList, channels), Q_ARG(std::string, content));
    return channels;
}

TOFChannelsWidget::TOFChannelsWidget(TOFChannelsIO* io, QWidget* parent) : QWidget(parent), m_io(io)
{
    setObjectName(QStringLiteral("TOFChannelsWidget"));
    resize(312, 492);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_fromFile = iconButton(this, QStringLiteral("fromFileButton"), 0xf15b, Qt::ToolButtonTextBesideIcon);
    row->addWidget(m_fromFile);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_tools = new QToolButton(this);
    m_tools->setObjectName(QStringLiteral("toolButton"));
    m_tools->setText(QStringLiteral("-"));
    m_tools->setIcon(CUI().icon(0xf0ad));
    m_tools->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(m_tools);
    layout->addLayout(row);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_list);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("countLabel"));
    layout->addWidget(m_count);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults,
                                     this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttons);
    // Called after the button exists, since it sets the button's text; a language change calls it
    // again.
    retranslate();

    auto* menu = new QMenu(m_tools);
    menu->addAction(QStringLiteral("Check all"), this, [this] { setAll(true); });
    menu->addAction(QStringLiteral("Uncheck all"), this, [this] { setAll(false); });
    menu->addAction(QStringLiteral("Toggle selected"), this, [this] { toggleSelected(); });
    menu->addAction(QStringLiteral("Toggle most abundant"), this, [this] { toggleMostAbundant(); });
    menu->addAction(QStringLiteral("Toggle irregular"), this, [this] { toggleIrregular(); });
    m_tools->setMenu(menu);

    connect(m_fromFile, &QToolButton::clicked, this, [this] { loadOptions(QString()); });
    // Follows single ticks by the user. The bulk operations block this signal and call recount
    // once themselves.
    connect(m_list, &QListWidget::itemChanged, this, [this] { recount(); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] { save(); });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    // This button has the reset role, which triggers neither accepted nor rejected, so it needs
    // its own connection. It stores an empty choice immediately, leaving the ticks and the window
    // as they are.
    connect(m_buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { m_io->setOptions({}); });
}

TOFChannelsWidget::~TOFChannelsWidget() = default;

void TOFChannelsWidget::retranslate()
{
    setWindowTitle(tr("TOF channels"));
    m_fromFile->setText(tr("Get options from file"));
}

void TOFChannelsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void TOFChannelsWidget::loadOptions(const QString& path)
{
    // Empty when the user cancels or the file is refused; no entries are added then.
    const QStringList offered = m_io->getOptions(path);
    const QStringList chosen = storedChoice(m_io->settingsPath());
    {
        // Setting a check state emits itemChanged. Unblocked, filling in 200 channels would run a
        // full recount for each one instead of the single one at the end.
        const QSignalBlocker blocker(m_list);
        for (const QString& name : offered) {
            auto* item = new QListWidgetItem(name, m_list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The tick box appears because a check state is set, so unchosen channels need an
            // explicit Unchecked too.
            item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
        }
    }
    recount();
}

void TOFChannelsWidget::recount()
{
    int ticked = 0;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked) ++ticked;
    m_count->setText(QStringLiteral("%1 channels selected").arg(ticked));
}

void TOFChannelsWidget::setAll(bool ticked)
{
    {
        // Silences the signals of the list widget alone. Its model is a separate object and still
        // tells the view to repaint.
        const QSignalBlocker blocker(m_list);
        for (int i = 0; i < m_list->count(); ++i) m_list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    recount();
}

namespace {

void flip(QListWidgetItem* item)
{
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace

void TOFChannelsWidget::toggleSelected()
{
    {
        const QSignalBlocker blocker(m_list);
        // Highlighted rows and ticked rows are independent: this flips the ticks of the
        // highlighted ones, so a mixed selection stays mixed.
        for (QListWidgetItem* item : m_list->selectedItems()) flip(item);
    }
    recount();
}

// Flips the channels whose name is not an element symbol followed by one to three digits. Na23 and
// U238 are regular and stay as they are; 23Na and ArO56 are flipped. A second call restores the
// former ticks.
void TOFChannelsWidget::toggleIrregular()
{
    static const QRegularExpression regular(QStringLiteral("^[A-Z][a-z]?\\d{1,3}$"));
    {
        const QSignalBlocker blocker(m_list);
        for (int i = 0; i < m_list->count(); ++i)
            if (!regular.match(m_list->item(i)->text()).hasMatch()) flip(m_list->item(i));
    }
    recount();
}

// Builds a name such as Ca40 for each element that has isotopes and flips the tick of that channel
// if it is listed. Because it flips instead of setting, a channel already ticked loses its tick,
// and a second call undoes the first.
void TOFChannelsWidget::toggleMostAbundant()
{
    {
        const QSignalBlocker blocker(m_list);
        for (const Element& element : PeriodicTable().elements) {
            // The search below starts from the first isotope, which an empty list does not have.
            if (element.isotopes.isEmpty()) continue;
            const Isotope* best = &element.isotopes.first();
            for (const Isotope& isotope : element.isotopes)
                if (isotope.abundance > best->abundance) best = &isotope;
            const QString name = element.symbol + QString::number(best->massNumber);
            qDebug() << "Most abundant isotope for element" << element.symbol << "is" << best->massNumber;
            // The whole name must match, with its case, so Ca4 does not find Ca40.
            const QList<QListWidgetItem*> found = m_list->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (found.isEmpty())
                qDebug() << "Couldn't find match for " << name;
            else
                flip(found.first());
        }
    }
    recount();
}

// Stores the ticked names in list order, replacing the former choice: a stored name that is not in
// the list is dropped. With nothing ticked an empty list is stored, the same as Restore Defaults.
void TOFChannelsWidget::save()
{
    QStringList ticked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked) ticked << m_list->item(i)->text();
    m_io->setOptions(ticked);
    close();
}

TOFImportMoreDialog::TOFImportMoreDialog(QSharedPointer<OstrelImportedFile> file, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("TOF Import"));
    resize(300, 500);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The dialog is accepted before the import runs, so it is hidden meanwhile and its result is
    // Accepted even if doImport returns false. A caller waiting in exec still gets control back
    // after the import, because this handler has to finish first.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        accept();
        doImport();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A null file, like an unknown machine further down, leaves an empty list and no importer; OK
    // then closes the dialog and doImport returns at once.
    if (!file) return;
    m_path = file->fileName();
    const QString machine = file->machineName();
    std::unique_ptr<TOFChannelsIO> io;
    QString plugin;
    // Tested first, so a machine name containing both words counts as icpTOF.
    if (machine.contains(QLatin1String("TOF"), Qt::CaseInsensitive)) {
        // Has to equal the settings path of the matching channel source, as doImport builds its
        // key from it.
        m_kind = QStringLiteral("icpTOF");
        plugin = QStringLiteral("ICPTOFImporter");
        io = std::make_unique<ICPTOFIO>();
    } else if (machine.contains(QLatin1String("vitesse"), Qt::CaseInsensitive)) {
        m_kind = QStringLiteral("Vitesse");
        plugin = QStringLiteral("VitesseText");
        io = std::make_unique<VitesseIO>();
    }
    if (!io) return;
    // Without a path the channel source would ask for a file; a loaded file always has one.
    const QStringList offered = m_path.isEmpty() ? QStringList() : io->getOptions(m_path);
    QString why;
    // A second instance, apart from the one getOptions used and released; it is kept for doImport.
    m_importer = makeImporter(plugin, &why);
    if (!m_importer) {
        qDebug() << why;
    } else {
        m_importer->setFileName(m_path);
        // Logged without a message box, because getOptions has already warned the user. It also
        // offered no channels in that case, so nothing can be ticked.
        if (!m_importer->correctFormat()) qDebug() << "Incorrect file format";
    }
    const QStringList loaded =
        Session().data() ? Session().data()->channelList(TimeSeriesData::tsInput, QString()) : QStringList();
    for (const QString& name : offered) {
        auto* item = new QListWidgetItem(name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Channels the session already holds are hidden, so they cannot be ticked for a second
        // import. The names are compared exactly.
        item->setHidden(loaded.contains(name));
    }
    // Connected after the list is filled, so the slot sees the user's changes and not the initial
    // states.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item->checkState() == Qt::Checked)
            m_ticked.insert(item->text());
        else
            m_ticked.remove(item->text());
    });
}

TOFImportMoreDialog::~TOFImportMoreDialog() = default;

bool TOFImportMoreDialog::doImport()
{
    // Nothing ticked would store an empty choice, which the importer reads as every channel.
    if (!m_importer || m_ticked.isEmpty()) return false;
    const QString key = m_kind + QStringLiteral("/Channels");
    // An invalid value records that the key did not exist, which is different from a stored empty
    // list; the restoring step below depends on that difference.
    const QVariant held = QSettings().value(key);
    // Lends the ticks to the key for one import. QSettings objects of one process see each other's
    // changes immediately, so the importer can read them. With Na23 and Ca40 stored and U238
    // ticked, it finds U238 alone, and afterwards the former two are back.
    QSettings().setValue(key, QStringList(m_ticked.begin(), m_ticked.end()));
    bool ok = true;
    try {
        m_importer->importData();
        // An importer may also report a failure without throwing.
        if (m_importer->failed()) {
            ok = false;
            qDebug() << "Import data had an exception: the importer reported a failure";
        }
    } catch (const std::exception& e) {
        // The failure is recorded instead of returned, so that control reaches the restoring step
        // below before the user is warned.
        ok = false;
        qDebug() << "Import data had an exception: " << e.what();
    }
    // The choice belongs to every later import of the kind: it is given back in every case.
    if (held.isValid())
        QSettings().setValue(key, held);
    else
        QSettings().remove(key);
    if (!ok)
        frontdialogs::warning(this, tr("Import"),
                             tr("There was a problem importing the selected channels. Perhaps they have already been "
                                "imported?"));
    return ok;
}
