/*
 * Fills a user's folder tree with shipped resources and later replaces outdated copies, leaving
 * edited files alone unless they are chosen. Deployment copies missing files and stores each
 * folder under its "Paths/" settings key; the update check reads such keys to find the user's copy
 * of a listed file. Under a new version text, the check parses the hash list, turns it into rows,
 * asks through a dialog if a row counts as modified, copies the chosen files and then stores the
 * version. Both entry points register the built-in resources before reading paths that start with
 * a colon.
 */
#include "resourceupdate.h"

#include "appinfo.h"
#include "commonui/commonui.h"
#include "helpers/textdiff.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "settingscatalogue.h"
#include "writers/outputfile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Setting permissions replaces the whole set, so on Unix a file given this value ends up readable
// and writable by its owner, with no group, other or execute bits.
const QFileDevice::Permissions kReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

} // namespace

// Creates subFolder under base, copies in the matching files that are not there yet and points the
// settings key at the result. If the key holds "/old/DRS", which exists and is not defaultPath,
// files come from "/old/DRS" instead of sourceFolder, and the key then names the new folder.
void deployResourceFolder(const QDir& base, const QString& key, const QString& defaultPath, const QString& subFolder,
                          const QString& sourceFolder, const QStringList& filters)
{
    const QString target = base.absolutePath() + QLatin1Char('/') + subFolder;
    QDir().mkpath(target);
    // With neither a key nor a source, creating the folder was the whole job. Past this point at
    // least one of the two is set, and each is tested again before use.
    if (key.isEmpty() && sourceFolder.isEmpty())
        return;
    QSettings settings;
    QString source = sourceFolder;
    // The old value must be read before the key is overwritten below, as it may name the folder
    // that holds the user's own files. An empty value, the default or a folder that no longer
    // exists leaves sourceFolder in force.
    if (!key.isEmpty() && settings.contains(key)) {
        const QString configured = settings.value(key).toString();
        if (configured != defaultPath && !configured.isEmpty() && QFileInfo::exists(configured))
            source = configured;
    }
    if (!source.isEmpty()) {
        const QDir from(source);
        // Only files directly in the source folder are taken; subfolders are not descended into.
        for (const QString& name : from.entryList(filters, QDir::Files)) {
            const QString to = target + QLatin1Char('/') + name;
            // QFile::copy never overwrites: a file already there is the user's and stays.
            if (QFile::copy(from.filePath(name), to))
                QFile::setPermissions(to, kReadWrite);
        }
    }
    // Stored even when no file was copied, because the folder itself now exists and
    // mapResourceToUserPath looks up the user's files through this key.
    if (!key.isEmpty())
        settings.setValue(key, QDir(target).absolutePath());
}

// Lays out the whole tree under folder, one call for each kind of resource. The filters decide
// what is carried over: JSON for reference materials, Python and UI files for plugins, Python
// alone for scripts and helpers.
void deployShippedResources(const QString& folder)
{
    appinfo::registerGeneratedResources();
    const QDir base(folder);
    const QStringList pyUi = {QStringLiteral("*.py"), QStringLiteral("*.ui")};
    const QStringList py = {QStringLiteral("*.py")};
    deployResourceFolder(base, QStringLiteral("Paths/ReferenceMaterialPath"),
                         catalogue::defaultFolder(QStringLiteral("/ReferenceMaterials")), QStringLiteral("Reference materials"),
                         QStringLiteral(":/reference_materials"), {QStringLiteral("*.json")});
    deployResourceFolder(base, QStringLiteral("Paths/DataReductionSchemesPath"), catalogue::defaultFolder(QStringLiteral("/DRS")),
                         QStringLiteral("Plugins/Data reduction schemes"), QStringLiteral(":/drs"), pyUi);
    deployResourceFolder(base, QStringLiteral("Paths/ImportersPath"), catalogue::defaultFolder(QStringLiteral("/Importers")),
                         QStringLiteral("Plugins/Importers"), QStringLiteral(":/importers"), pyUi);
    deployResourceFolder(base, QStringLiteral("Paths/QAQCModulesPath"), catalogue::defaultFolder(QStringLiteral("/QAQC")),
                         QStringLiteral("Plugins/QA-QC"), QStringLiteral(":/qaqc"), pyUi);
    deployResourceFolder(base, QStringLiteral("Paths/UIPluginsPath"), catalogue::defaultFolder(QStringLiteral("/UI")),
                         QStringLiteral("Plugins/User interface"), QStringLiteral(":/ui"), pyUi);
    // An empty key and source make these two calls create empty folders only, with no setting that
    // points to them.
    deployResourceFolder(base, QString(), QString(), QStringLiteral("Scripts/Exporters"), QString(), {});
    deployResourceFolder(base, QString(), QString(), QStringLiteral("Scripts/Workspace"), QString(), {});
    // The default here is the resource path itself, so a setting that still holds it counts as not
    // configured by the user.
    deployResourceFolder(base, QStringLiteral("Paths/ImagingInspectorsPath"), QStringLiteral(":/imaging_inspectors"),
                         QStringLiteral("Scripts/Image inspectors"), QStringLiteral(":/imaging_inspectors"), py);
    deployResourceFolder(base, QStringLiteral("Paths/DatabaseScriptsPath"), QStringLiteral(":/database_scripts"),
                         QStringLiteral("Scripts/Database"), QStringLiteral(":/database_scripts"), py);
    deployResourceFolder(base, QStringLiteral("Paths/PythonHelpersPath"), QString(), QStringLiteral("site-packages"),
                         QStringLiteral(":/site-packages"), py);
}

namespace resourceupdate {

// Reads entries of the form [path](version:md5;version:md5). For example,
// "[src/resources/drs/a.py](1.0:ab;1.1:cd)" gives that path with 1.0 mapped to ab and 1.1 to cd.
// Text outside this pattern is ignored, and a path with empty parentheses yields an entry without
// hashes.
QList<HashEntry> parseHashList(const QString& text)
{
    static const QRegularExpression entry(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]*)\\)"));
    QList<HashEntry> entries;
    auto it = entry.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        HashEntry e;
        e.path = m.captured(1).trimmed();
        for (const QString& item : m.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // An item without a colon would give the same text as both version and hash, so it is
            // dropped. With several colons, the first part is the version and the last the hash.
            if (!item.contains(QLatin1Char(':')))
                continue;
            e.md5s.insert(item.section(QLatin1Char(':'), 0, 0).trimmed(), item.section(QLatin1Char(':'), -1).trimmed());
        }
        entries << e;
    }
    return entries;
}

// Returns the MD5 as hex text, or an empty array if the file can't be opened. An existing but
// empty file still yields a real hash, so the two cases stay distinct.
QByteArray normalizedFileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    // Dropping carriage returns makes a copy with Windows line ends hash like one with Unix line
    // ends, so a change of line ends alone does not count as an edit.
    bytes.replace('\r', QByteArray());
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Pairs a path prefix in the hash list with the settings key of the user's folder. Keys carry no
// trailing slash, as mapResourceToUserPath adds it. A listed path under no prefix here gets no
// user path and is not offered for update.
QMap<QString, QString> kindPrefixes()
{
    return {{QStringLiteral("src/resources/database_scripts"), QStringLiteral("Paths/DatabaseScriptsPath")},
            {QStringLiteral("src/resources/reference_materials"), QStringLiteral("Paths/ReferenceMaterialPath")},
            {QStringLiteral("src/resources/imaging_inspectors"), QStringLiteral("Paths/ImagingInspectorsPath")},
            {QStringLiteral("src/resources/site-packages"), QStringLiteral("Paths/PythonHelpersPath")},
            {QStringLiteral("src/resources/drs"), QStringLiteral("Paths/DataReductionSchemesPath")},
            {QStringLiteral("src/resources/ui"), QStringLiteral("Paths/UIPluginsPath")}};
}

// Swaps the prefix for the configured folder: with "/u/DRS" stored for drs,
// "src/resources/drs/a.py" becomes "/u/DRS/a.py". An empty result means that there is no user
// folder to update.
QString mapResourceToUserPath(const QMap<QString, QString>& prefixes, const QString& path)
{
    const QSettings settings;
    for (auto it = prefixes.constBegin(); it != prefixes.constEnd(); ++it) {
        // The added slash keeps a prefix from matching a longer folder name, such as
        // "src/resources/ui" against "src/resources/uikit/x.py".
        if (!path.startsWith(it.key() + QLatin1Char('/')))
            continue;
        const QString folder = settings.value(it.value()).toString();
        // A folder that starts with a colon lies in the built-in resources, which can't be
        // written, so it is treated like an unset one.
        if (folder.isEmpty() || folder.startsWith(QLatin1Char(':')))
            return QString();
        return folder + path.mid(it.key().size());
    }
    return QString();
}

namespace {

// Whether two files hold the same bytes (line ends included).
bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    // Comparing sizes first avoids reading both files when they must differ. A file that can't be
    // opened counts as different.
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    return first.readAll() == second.readAll();
}

} // namespace

// Builds one row for each entry that has both a user path and a shipped file; the others are
// logged and skipped. The order of the entries is kept, and rows may be fewer than entries, so an
// index into one is not an index into the other.
QList<Row> rowsFor(const QList<HashEntry>& entries, const QString& shippedRoot)
{
    const QMap<QString, QString> prefixes = kindPrefixes();
    static const char* const kinds[] = {"database_scripts", "reference_materials", "imaging_inspectors",
                                        "site-packages", "drs", "ui"};
    static const char* const types[] = {"Database script", "Reference material", "Imaging inspector",
                                        "Python helper", "Data reduction scheme", "UI plugin"};
    QList<Row> rows;
    for (const HashEntry& entry : entries) {
        Row row;
        row.userPath = mapResourceToUserPath(prefixes, entry.path);
        // The part after "src/resources" is appended to the root: with root ":",
        // "src/resources/drs/a.py" becomes ":/drs/a.py".
        row.shippedPath = shippedRoot + entry.path.mid(QStringLiteral("src/resources").size());
        if (row.userPath.isEmpty()) {
            qDebug().noquote() << "No user folder for" << entry.path << "; not offered.";
            continue;
        }
        if (!QFileInfo(row.shippedPath).isFile()) {
            qDebug().noquote() << "No shipped copy of" << entry.path << "; not offered.";
            continue;
        }
        row.userPath = QFileInfo(row.userPath).absoluteFilePath();
        row.fileName = QFileInfo(row.userPath).fileName();
        QMap<QString, QString> known = entry.md5s;
        // The shipped file is hashed now and joins the listed versions as "current", so a user's
        // copy that matches it is recognised even if the list lacks that hash.
        known.insert(QStringLiteral("current"), QString::fromLatin1(normalizedFileMd5(row.shippedPath)));
        // If the user's file can't be opened, this is empty and matches no real hash, so the row
        // is marked as modified.
        const QString user = QString::fromLatin1(normalizedFileMd5(row.userPath));
        QStringList matching;
        for (auto it = known.constBegin(); it != known.constEnd(); ++it)
            if (it.value() == user)
                matching << it.key();
        row.fileType = QStringLiteral("Unknown");
        // The first kind found in the path wins, so order matters: "src/resources/drs/a.ui"
        // contains both "drs" and "ui" and is labelled a data reduction scheme. The bound must
        // equal the length of both arrays, which run in parallel.
        for (int i = 0; i < 6; ++i) {
            if (entry.path.contains(QLatin1String(kinds[i]))) {
                row.fileType = QString::fromLatin1(types[i]);
                break;
            }
        }
        row.modified = matching.isEmpty();
        // Stricter than a hash match: a copy that differs from the shipped file only in carriage
        // returns is unmodified but not current, so it is still rewritten.
        row.current = matching.contains(QStringLiteral("current")) && sameBytes(row.userPath, row.shippedPath);
        std::sort(matching.begin(), matching.end());
        // A file that matches both version 1.2 and the shipped copy shows as "1.2 = current".
        row.versions = row.modified ? QStringLiteral("Modified") : matching.join(QStringLiteral(" = "));
        rows << row;
    }
    return rows;
}

namespace {

// Text mode turns Windows line ends into plain newlines, so they don't show up in the diff. A file
// that can't be opened reads as empty text.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Builds the dialog without showing it; it has no parent, so the caller must delete it. Table row
// i stands for rows[i], and checkedRows relies on that order and on the table's object name.
QDialog* createDialog(const QList<Row>& rows)
{
    auto* dialog = new QDialog();
    dialog->setObjectName(QStringLiteral("updateResourcesDialog"));
    dialog->setWindowTitle(QObject::tr("Update resources"));
    dialog->resize(600, 600);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QObject::tr("You may have modified some resources that reside outside ostrel's "
                                             "application folder.\nPlease select which files you would like to update "
                                             "below."),
                                 dialog));
    auto* table = new QTableWidget(rows.size(), 3, dialog);
    table->setObjectName(QStringLiteral("resourceTable"));
    auto* buttons = new QHBoxLayout();
    auto tool = [dialog, buttons](const QString& text, int glyph, const char* name) {
        auto* b = new QToolButton(dialog);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        if (glyph)
            b->setIcon(CUI().icon(glyph));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        buttons->addWidget(b);
        return b;
    };
    QToolButton* all = tool(QObject::tr("Select all"), 0xF14A, "selectAllButton");
    QToolButton* none = tool(QObject::tr("Select none"), 0xF0C8, "selectNoneButton");
    QToolButton* unmodified = tool(QObject::tr("Select unmodified"), 0, "selectUnmodifiedButton");
    QToolButton* modified = tool(QObject::tr("Select modified"), 0, "selectModifiedButton");
    buttons->addStretch();
    layout->addLayout(buttons);
    table->setHorizontalHeaderLabels({QObject::tr("File"), QObject::tr("File type"), QObject::tr("Version")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        auto* file = new QTableWidgetItem(r.fileName);
        file->setToolTip(r.userPath);
        file->setFlags(file->flags() | Qt::ItemIsUserCheckable);
        // Edited files start unchecked, so accepting the dialog unchanged replaces only unmodified
        // ones.
        file->setCheckState(r.modified ? Qt::Unchecked : Qt::Checked);
        // The first column carries the shipped path and, one role higher, the user path for the
        // diff; the version column carries the modified flag for the selection buttons.
        file->setData(Qt::UserRole, r.shippedPath);
        file->setData(Qt::UserRole + 1, r.userPath);
        auto* version = new QTableWidgetItem(r.versions);
        version->setData(Qt::UserRole, r.modified);
        version->setToolTip(r.modified ? QObject::tr("This means that the file on disk differs from any version released "
                                                     "with ostrel and you may want to preserve your changes.")
                                       : QObject::tr("This means that the file on disk is the same as the specified "
                                                     "versions and is probably safe to update."));
        table->setItem(i, 0, file);
        table->setItem(i, 1, new QTableWidgetItem(r.fileType));
        table->setItem(i, 2, version);
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto* diff = new QTextBrowser(dialog);
    diff->setObjectName(QStringLiteral("diffBrowser"));
    diff->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    diff->setToolTip(QObject::tr("This is a <b>diff</b> of the selected file.<br><b>+</b> means it appears in ostrel but "
                                 "not on disk.<br><b>-</b> means it appears on disk but not in ostrel."));
    diff->hide();
    layout->addWidget(diff);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setText(QObject::tr("Update selected files"));
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Captured by value in the handlers below, because they run after this function has returned.
    // The table it points to is a child of the dialog and lives as long as it does.
    auto check = [table](std::function<bool(int)> which) {
        for (int i = 0; i < table->rowCount(); ++i)
            table->item(i, 0)->setCheckState(which(i) ? Qt::Checked : Qt::Unchecked);
    };
    QObject::connect(all, &QToolButton::clicked, dialog, [check]() { check([](int) { return true; }); });
    QObject::connect(none, &QToolButton::clicked, dialog, [check]() { check([](int) { return false; }); });
    QObject::connect(unmodified, &QToolButton::clicked, dialog, [check, table]() {
        check([table](int i) { return !table->item(i, 2)->data(Qt::UserRole).toBool(); });
    });
    QObject::connect(modified, &QToolButton::clicked, dialog, [check, table]() {
        check([table](int i) { return table->item(i, 2)->data(Qt::UserRole).toBool(); });
    });
    // The diff of the selected rows: their user copy against the shipped copy.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, dialog, [table, diff]() {
        // The highlighted rows drive the diff, while the check boxes decide what is updated;
        // neither affects the other.
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        diff->setVisible(!selected.isEmpty());
        QString html;
        for (const QModelIndex& index : selected) {
            QTableWidgetItem* file = table->item(index.row(), 0);
            const QString user = readText(file->data(Qt::UserRole + 1).toString());
            const QString shipped = readText(file->data(Qt::UserRole).toString());
            html += QStringLiteral("<b>%1</b>:<br>").arg(file->text().toHtmlEscaped());
            // Escaping comes before the line breaks are inserted; the other way round, the breaks
            // would be escaped too and show as text.
            html += OstrelHelpers::textDiff(user, shipped).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            html += QStringLiteral("<br><br>");
        }
        diff->setHtml(html);
    });
    return dialog;
}

// Returns row numbers in ascending order, which index the list given to createDialog. Without a
// table in the dialog, the list is empty.
QList<int> checkedRows(QDialog* dialog)
{
    QList<int> rows;
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("resourceTable"));
    for (int i = 0; table && i < table->rowCount(); ++i)
        if (table->item(i, 0)->checkState() == Qt::Checked)
            rows << i;
    return rows;
}

// Copies each shipped file over the user's copy and returns how many were replaced. A row that
// fails is left out of the count and does not stop the rest.
int updateFiles(const QList<Row>& rows)
{
    // Nothing to copy (every batch run in a home without resource folders): the materials stay as
    // they were loaded, without reading the folder again.
    if (rows.isEmpty())
        return 0;
    ReferenceMaterialManager* rms = Session().RMs();
    // Watching is off during the copies, so that the manager does not react to each file as it
    // changes.
    if (rms)
        rms->setWatching(false);
    int updated = 0;
    for (const Row& row : rows) {
        qDebug().noquote() << "Trying to copy" << row.shippedPath << "to" << row.userPath;
        QFile in(row.shippedPath);
        QFileInfo target(row.userPath);
        QDir().mkpath(target.absolutePath());
        SafeSaveFile out(row.userPath);
        bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
        if (ok) {
            const QByteArray bytes = in.readAll();
            // A short write counts as a failure, so the commit below is not reached and the user's
            // copy stays.
            ok = out.write(bytes) == bytes.size();
        }
        // The user's copy is replaced only once the new one is complete beside it.
        if (ok && out.commit()) {
            QFile::setPermissions(row.userPath, kReadWrite);
            qDebug().noquote() << "Updated " + row.userPath;
            ++updated;
        }
    }
    // Watching again reads the folder once, with the files just copied.
    if (rms)
        rms->setWatching(true);
    return updated;
}

// Returns true once the current version text has been stored, which makes later calls return at
// once. It returns false if that version was already stored, if a batch run meets a modified file,
// or if the user cancels; in the last two cases nothing is copied and the next start checks again.
bool runCheck(const QString& hashListPath, const QString& shippedRoot, bool interactive)
{
    QSettings settings;
    const QString version = appinfo::versionText();
    if (settings.value(QStringLiteral("OstrelVersion")).toString() == version)
        return false;
    QFile file(hashListPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QList<Row> rows = rowsFor(parseHashList(QString::fromUtf8(file.readAll())), shippedRoot);
        const bool anyModified = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.modified; });
        QList<Row> chosen;
        // One modified row is enough to put all rows before the user. With none, the files are
        // updated without a dialog, in batch runs too.
        if (anyModified) {
            if (!interactive) {
                qDebug().noquote() << "Some shipped resources were edited: the update is left for the next graphical start.";
                return false;
            }
            std::unique_ptr<QDialog> dialog(createDialog(rows));
            if (dialog->exec() != QDialog::Accepted)
                return false;
            for (int i : checkedRows(dialog.get()))
                chosen << rows[i];
        } else {
            chosen = rows;
        }
        // A copy that is the shipped file already is left as it is: a batch run, whose settings are
        // its own, checks again at every start, and would otherwise write every file anew each time.
        chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [](const Row& r) { return r.current; }), chosen.end());
        updateFiles(chosen);
    }
    settings.setValue(QStringLiteral("OstrelVersion"), version);
    return true;
}

} // namespace resourceupdate

void checkResourceUpdates(bool interactive)
{
    // The hash list and the shipped files are both read from built-in resources, so registration
    // has to come before the check.
    appinfo::registerGeneratedResources();
    resourceupdate::runCheck(QStringLiteral(":/file_hashes.dat"), QStringLiteral(":"), interactive);
}
