/*
 * Turns a delimited text file into time series of the session's DataManager through a form with a
 * live preview. Edits to most fields run updatePreview(), which parses only the first lines, while
 * Import runs processWholeFile() over the whole file with the choices gathered by options(). Both
 * read the file named by m_path, which setFile() sets, not the text in the path field.
 * m_delimiterChosen decides whether the separator may be detected from the header line, and
 * m_heldWarnings remembers the warnings already shown, so that a second press can accept them. A
 * failed import leaves the window open with the reason; otherwise the form is saved and the window
 * deletes itself.
 */
#include "generalimportwidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "io/importfinish.h"
#include "log/log.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <netcdf.h>

#include <cmath>
#include <stdexcept>

namespace {

// The slash makes this a QSettings group, so key("TimeCol") gives "Flexreader/TimeCol" and the
// entries stay apart from other settings of the application.
const char* const kGroup = "Flexreader/";
QString key(const char* name)
{
    return QLatin1String(kGroup) + QLatin1String(name);
}

// Group 1 takes the letters and group 2 the digits: "Pb206" gives "Pb" and "206". The fallback
// indices in restoreSettings(), 1 for the element and 2 for the mass, refer to these groups and
// have to change with the pattern.
const QString kDefaultRegex = QStringLiteral("([A-Z][a-z]?)(\\d+)");

QLabel* label(const QString& text, QWidget* parent, const QString& tip = QString())
{
    auto* l = new QLabel(text, parent);
    if (!tip.isEmpty()) l->setToolTip(tip);
    return l;
}

// The log calls in processWholeFile() share this text as their origin. It is a plain literal, so
// it has to be edited by hand if the method is renamed.
QString origin()
{
    return QStringLiteral("void GeneralImportWidget::processWholeFile()");
}

} // namespace

// The order matters: the widgets must exist before settings are put into them, and the signals are
// connected last so that restoring values neither starts redraws nor writes the header count back
// to the settings.
GeneralImportWidget::GeneralImportWidget()
{
    setObjectName(QStringLiteral("GeneralImportWidget"));
    // Closing the window destroys it. Cancel and a finished import only hide it, which does not
    // count as closing, so they call deleteLater() themselves.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("General Importer"));
    resize(768, 657);
    buildForm();
    restoreSettings();
    connectForm();
    // This value stands only until a file is chosen; setFile() then replaces it with the file's
    // own time if one can be read.
    m_dateTimeEdit->setDateTime(QDateTime::currentDateTime());
}

void GeneralImportWidget::buildForm()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);
    // The outer layout takes ownership of every row added here, so the raw pointers need no
    // delete.
    auto row = [layout]() {
        auto* r = new QHBoxLayout();
        layout->addLayout(r);
        return r;
    };
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    // Row 1: the file and the machine.
    QHBoxLayout* r1 = row();
    r1->addWidget(label(tr("File:"), this));
    m_pathLineEdit = new QLineEdit(this);
    named(m_pathLineEdit, "pathLineEdit");
    r1->addWidget(m_pathLineEdit, 1);
    m_pathButton = new QToolButton(this);
    named(m_pathButton, "pathButton");
    m_pathButton->setText(QStringLiteral("..."));
    m_pathButton->setToolTip(tr("Select a file for import"));
    m_pathButton->setIcon(CUI().icon(0xF07B, {}));
    r1->addWidget(m_pathButton);
    r1->addWidget(label(tr("Machine name:"), this));
    m_machineNameLineEdit = new QLineEdit(this);
    named(m_machineNameLineEdit, "machineNameLineEdit");
    m_machineNameLineEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    r1->addWidget(m_machineNameLineEdit);

    // Row 2: separator, time format and start time.
    QHBoxLayout* r2 = row();
    r2->setSpacing(4); // the widest row: it keeps the window at 768 pixels with common fonts
    r2->addWidget(label(tr("Delimiter:"), this));
    m_delimiterComboBox = new QComboBox(this);
    named(m_delimiterComboBox, "delimiterComboBox");
    // The visible text and the attached character serve different readers: options() and
    // updatePreview() take the character, while the settings store and look up the text. Renaming
    // an entry therefore makes a stored choice unknown.
    m_delimiterComboBox->addItem(QStringLiteral("Comma"), QChar(QLatin1Char(',')));
    m_delimiterComboBox->addItem(QStringLiteral("Tab"), QChar(QLatin1Char('\t')));
    m_delimiterComboBox->addItem(QStringLiteral("Semi-colon"), QChar(QLatin1Char(';')));
    r2->addWidget(m_delimiterComboBox);
    const QString timeTip = tr("Describes the format of entries in the time column");
    r2->addWidget(label(tr("Time format:"), this, timeTip));
    m_timeFormatComboBox = new QComboBox(this);
    named(m_timeFormatComboBox, "timeFormatComboBox");
    // options() reads this data back as a number and casts it to flexreader::TimeFormat, so the
    // numeric values of these constants must agree with that type.
    m_timeFormatComboBox->addItem(QStringLiteral("Seconds"), QVariant::fromValue(Seconds));
    m_timeFormatComboBox->addItem(QStringLiteral("Milliseconds"), QVariant::fromValue(Milliseconds));
    m_timeFormatComboBox->addItem(QStringLiteral("Full"), QVariant::fromValue(Full));
    m_timeFormatComboBox->setMinimumWidth(150);
    m_timeFormatComboBox->setToolTip(timeTip);
    r2->addWidget(m_timeFormatComboBox);
    r2->addWidget(label(tr("Start time:"), this));
    m_dateTimeEdit = new QDateTimeEdit(this);
    named(m_dateTimeEdit, "dateTimeEdit");
    m_dateTimeEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    r2->addWidget(m_dateTimeEdit);
    m_ncTimeButton = new QToolButton(this);
    named(m_ncTimeButton, "NCTimeButton");
    m_ncTimeButton->setText(QStringLiteral("NC"));
    m_ncTimeButton->setIcon(CUI().icon(0xF002, {}));
    m_ncTimeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ncTimeButton->setToolTip(
        tr("Get the start time from a NetCDF file in the same directory with the same name."));
    r2->addWidget(m_ncTimeButton);
    r2->addStretch();

    // Row 3: header lines, time column, columns to leave out.
    QHBoxLayout* r3 = row();
    const QString skipTip = tr("Number of lines at top of file to skip over");
    r3->addWidget(label(tr("Header lines to skip:"), this,
                        QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(skipTip)));
    m_headersSkipSpinBox = new QSpinBox(this);
    named(m_headersSkipSpinBox, "headersSkipSpinBox");
    m_headersSkipSpinBox->setRange(0, 99);
    m_headersSkipSpinBox->setToolTip(skipTip);
    r3->addWidget(m_headersSkipSpinBox);
    r3->addWidget(label(tr("Time column index"), this));
    m_timeColSpinBox = new QSpinBox(this);
    named(m_timeColSpinBox, "timeColSpinBox");
    // Columns are counted from 1 for the user. updatePreview() subtracts 1 to get a list position,
    // whereas options() passes the number on as typed.
    m_timeColSpinBox->setRange(1, 99);
    m_timeColSpinBox->setToolTip(
        tr("The column number (starting at 1) containing the timestamps, including ignored columns"));
    r3->addWidget(m_timeColSpinBox);
    const QString ignoreTip =
        tr("Columns containing data not to be loaded, comma separated. Column numbers start at 1.");
    // Qt wraps a tooltip by itself only when it is rich text; as plain text this sentence would
    // appear as one long line.
    const QString ignoreRich = QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(ignoreTip);
    r3->addWidget(label(tr("Columns to Ignore (indices)"), this, ignoreRich));
    m_ignoreColLineEdit = new QLineEdit(this);
    named(m_ignoreColLineEdit, "ignoreColLineEdit");
    m_ignoreColLineEdit->setToolTip(ignoreRich);
    m_ignoreColLineEdit->setPlaceholderText(QStringLiteral("e.g. 1,3-5"));
    r3->addWidget(m_ignoreColLineEdit);
    r3->addStretch();

    // Row 4: the channel format.
    QHBoxLayout* r4 = row();
    r4->addWidget(label(tr("Channel format:"), this));
    m_channelRELineEdit = new QLineEdit(kDefaultRegex, this);
    named(m_channelRELineEdit, "channelRELineEdit");
    m_channelRELineEdit->setMinimumWidth(250);
    m_channelRELineEdit->setToolTip(QStringLiteral("<html><head/><body><p>Use this Regular Expression to "
                                                   "extract the channel element and mass from the channel "
                                                   "header</p></body></html>"));
    r4->addWidget(m_channelRELineEdit);
    r4->addStretch();

    // Row 5: how channel names are rebuilt.
    QHBoxLayout* r5 = row();
    const QString elementTip = QStringLiteral("<html><head/><body><p>Indicates which part of the Regex is "
                                              "the element symbol (which captured group)</p></body></html>");
    m_elementCheckBox = new QCheckBox(tr("Element index:"), this);
    named(m_elementCheckBox, "elementCheckBox");
    m_elementCheckBox->setToolTip(elementTip);
    r5->addWidget(m_elementCheckBox);
    m_elementIndexSpinBox = new QSpinBox(this);
    named(m_elementIndexSpinBox, "elementIndexSpinBox");
    // Captured groups count from 1, because index 0 of a regular expression match is the whole
    // matched text.
    m_elementIndexSpinBox->setRange(1, 99);
    m_elementIndexSpinBox->setToolTip(elementTip);
    r5->addWidget(m_elementIndexSpinBox);
    m_massCheckBox = new QCheckBox(tr("Mass index:"), this);
    named(m_massCheckBox, "massCheckBox");
    m_massCheckBox->setToolTip(QStringLiteral("<html><head/><body><p>Indicates which part of the Regex is "
                                              "the mass (which captured group)</p></body></html>"));
    r5->addWidget(m_massCheckBox);
    m_massIndexSpinBox = new QSpinBox(this);
    named(m_massIndexSpinBox, "massIndexSpinBox");
    m_massIndexSpinBox->setRange(1, 99);
    r5->addWidget(m_massIndexSpinBox);
    m_determineElementCheckBox = new QCheckBox(tr("Determine Element From Mass?"), this);
    named(m_determineElementCheckBox, "determineElementCheckBox");
    m_determineElementCheckBox->setToolTip(
        tr("Ignore the text in the header and determine the element symbol from the mass"));
    r5->addWidget(m_determineElementCheckBox);
    m_renameCheckBox = new QCheckBox(tr("Rename"), this);
    named(m_renameCheckBox, "renameCheckBox");
    m_renameCheckBox->setToolTip(QStringLiteral(
        "<html><head/><body><p>Use the Channel Format Regex and Element Index/Mass Index to rename the "
        "channels</p></body></html>"));
    r5->addWidget(m_renameCheckBox);
    r5->addStretch();

    // Row 6: the preview, with notes about the start time and the problems met.
    m_tableWidget = new QTableWidget(this);
    named(m_tableWidget, "tableWidget");
    m_tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_tableWidget, 1);
    // This label is written only by setStartTimeFromFile(), so its note outlives redraws. Problems
    // go to m_errorLabel instead, whose text each redraw replaces.
    m_noteLabel = new QLabel(this);
    named(m_noteLabel, "noteLabel");
    m_noteLabel->setWordWrap(true);
    m_noteLabel->hide();
    layout->addWidget(m_noteLabel);
    m_errorLabel = new QLabel(this);
    named(m_errorLabel, "errorLabel");
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    // Row 7: preview length and the buttons.
    QHBoxLayout* r7 = row();
    r7->addWidget(label(tr("Lines to Preview:"), this));
    m_linesPreviewSpinBox = new QSpinBox(this);
    named(m_linesPreviewSpinBox, "linesPreviewSpinBox");
    m_linesPreviewSpinBox->setRange(1, 99);
    m_linesPreviewSpinBox->setValue(20);
    r7->addWidget(m_linesPreviewSpinBox);
    r7->addStretch();
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    named(m_cancelButton, "cancelButton");
    r7->addWidget(m_cancelButton);
    m_importButton = new QPushButton(tr("Import"), this);
    named(m_importButton, "importButton");
    r7->addWidget(m_importButton);
}

void GeneralImportWidget::restoreSettings()
{
    QSettings s;
    // Only the visible text is filled in here. m_path is untouched, so preview and import have no
    // file until setFile() runs; the stored value is a folder, not a file.
    m_pathLineEdit->setText(s.value(key("LastImportPath"), QDir::homePath()).toString());
    m_channelRELineEdit->setText(s.value(key("LastRegex"), kDefaultRegex).toString());
    m_machineNameLineEdit->setText(
        s.value(key("LastMachineName"), QStringLiteral("Unknown machine")).toString());
    m_massIndexSpinBox->setValue(s.value(key("LastMassIndex"), 2).toInt());
    m_elementIndexSpinBox->setValue(s.value(key("LastElementIndex"), 1).toInt());
    m_massCheckBox->setChecked(s.value(key("LastMassChecked"), false).toBool());
    m_elementCheckBox->setChecked(s.value(key("LastElementChecked"), false).toBool());
    m_renameCheckBox->setChecked(s.value(key("LastRenameChecked"), false).toBool());
    // A delimiter is remembered only when the user picked it; then it is the user's choice again.
    const int delimiter =
        m_delimiterComboBox->findText(s.value(key("Delimiter"), QStringLiteral(",")).toString());
    // The fallback "," is not the text of an entry (those are Comma, Tab and Semi-colon), so
    // without a stored setting findText() gives -1. The first entry then stays current,
    // m_delimiterChosen is not set, and detection remains active.
    if (delimiter >= 0) {
        m_delimiterComboBox->setCurrentIndex(delimiter);
        m_delimiterChosen = true;
    }
    m_timeColSpinBox->setValue(s.value(key("TimeCol"), 1).toInt());
    m_ignoreColLineEdit->setText(s.value(key("ColumnsToIgnore")).toString());
    m_linesPreviewSpinBox->setValue(s.value(key("LinesToPreview"), 20).toInt());
    m_headersSkipSpinBox->setValue(s.value(key("LastHeaderLinesToSkip"), 0).toInt());
}

void GeneralImportWidget::connectForm()
{
    connect(m_pathButton, &QToolButton::clicked, this, &GeneralImportWidget::chooseFile);
    connect(m_channelRELineEdit, &QLineEdit::textChanged, this, &GeneralImportWidget::updatePreview);
    connect(m_renameCheckBox, &QCheckBox::toggled, this, &GeneralImportWidget::updatePreview);
    connect(m_headersSkipSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        // This value is stored at every change, so it survives a cancelled import. The other
        // settings wait for writeSettings(), which leaves this one out.
        QSettings().setValue(key("LastHeaderLinesToSkip"), value);
        updatePreview();
    });
    // Only a pick by the user makes the delimiter a choice that detection leaves alone.
    connect(m_delimiterComboBox, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { m_delimiterChosen = true; });
    // Queued: a pick by the user changes the entry before it is announced as activated, and the redraw
    // must already see it as the user's choice.
    connect(m_delimiterComboBox, &QComboBox::currentTextChanged, this, &GeneralImportWidget::updatePreview,
            Qt::QueuedConnection);
    connect(m_timeColSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &GeneralImportWidget::updatePreview);
    connect(m_ncTimeButton, &QToolButton::pressed, this, &GeneralImportWidget::getNCTime);
    connect(m_ignoreColLineEdit, &QLineEdit::textChanged, this, &GeneralImportWidget::updatePreview);
    connect(m_linesPreviewSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &GeneralImportWidget::updatePreview);
    // The element can come from the pattern or from the mass, not both, so ticking one box clears
    // the other. The signal clicked is sent for user actions but not for setChecked(), so clearing
    // the partner causes no second redraw and no ping-pong between the two handlers.
    connect(m_determineElementCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) m_elementCheckBox->setChecked(false);
        updatePreview();
    });
    connect(m_elementCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) m_determineElementCheckBox->setChecked(false);
        updatePreview();
    });
    connect(m_elementIndexSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &GeneralImportWidget::updatePreview);
    connect(m_massIndexSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &GeneralImportWidget::updatePreview);
    connect(m_massCheckBox, &QCheckBox::toggled, this, &GeneralImportWidget::updatePreview);
    // deleteLater() waits for the event loop. Deleting the window directly would destroy the
    // button while its own click is still being handled.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        hide();
        deleteLater();
    });
    connect(m_importButton, &QPushButton::clicked, this, &GeneralImportWidget::runImport);
}

// Takes a snapshot of the form, so that a whole import works with one set of choices. Values are
// passed on as entered: the time column still counts from 1 and the ignored columns are unparsed
// text.
flexreader::ImportOptions GeneralImportWidget::options() const
{
    flexreader::ImportOptions o;
    o.headerLinesToSkip = m_headersSkipSpinBox->value();
    const QChar sep = m_delimiterComboBox->currentData().toChar();
    // An entry without data yields a null QChar, which would otherwise become a zero byte as
    // separator; a comma is used in that case.
    o.separator = sep.isNull() ? ',' : char(sep.unicode());
    o.separatorChosen = m_delimiterChosen;
    o.timeColumn = m_timeColSpinBox->value();
    o.columnsToIgnore = m_ignoreColLineEdit->text();
    o.rename = m_renameCheckBox->isChecked();
    o.massChecked = m_massCheckBox->isChecked();
    o.rules.pattern = m_channelRELineEdit->text();
    o.rules.elementChecked = m_elementCheckBox->isChecked();
    o.rules.elementIndex = m_elementIndexSpinBox->value();
    o.rules.massIndex = m_massIndexSpinBox->value();
    o.rules.determineElement = m_determineElementCheckBox->isChecked();
    o.timeFormat = flexreader::TimeFormat(m_timeFormatComboBox->currentData().toInt());
    o.startTime = m_dateTimeEdit->dateTime();
    return o;
}

QString GeneralImportWidget::errorText() const
{
    return m_errorLabel->text();
}

// An empty text hides the label, so callers can pass a joined problem list without testing it, and
// an empty string clears an earlier message.
void GeneralImportWidget::showError(const QString& text)
{
    m_errorLabel->setText(text);
    m_errorLabel->setVisible(!text.isEmpty());
}

// The dialog starts in the folder of the last completed import, since LastImportPath is written
// only then. A cancelled dialog returns an empty name and leaves the current file and preview
// alone.
void GeneralImportWidget::chooseFile()
{
    const QString start = QSettings().value(key("LastImportPath"), QDir::homePath()).toString();
    const QString chosen = frontdialogs::getOpenFileName(this, tr("Select a file to import"), start);
    if (!chosen.isEmpty()) setFile(chosen);
}

// m_path has to be set first, because both the start time and the preview are taken from it.
void GeneralImportWidget::setFile(const QString& path)
{
    m_path = path;
    m_pathLineEdit->setText(path);
    setStartTimeFromFile();
    updatePreview();
}

void GeneralImportWidget::setStartTimeFromFile()
{
    // The start time is taken from the file when it is chosen, not at every redraw: a start time set by
    // hand or from the NetCDF companion stays until another file is chosen.
    const QFileInfo info(m_path);
    // birthTime() is invalid where the file system records no creation time; the modification time
    // then steps in and the note says so.
    QDateTime created = info.birthTime();
    if (created.isValid()) {
        m_noteLabel->hide();
    } else {
        created = info.lastModified();
        m_noteLabel->setText(
            tr("The file system keeps no creation time for this file: the start time is the time "
               "it was last modified."));
        // If the modification time is invalid too, as for a file that does not exist, the note
        // stays hidden and the start time keeps its earlier value.
        m_noteLabel->setVisible(created.isValid());
    }
    if (created.isValid()) m_dateTimeEdit->setDateTime(created);
}

// Redraws the table from the start of the file and collects everything wrong with the form on the
// way. The early returns for an unreadable or too short file show the problems found so far and
// leave the previous table contents in place.
void GeneralImportWidget::updatePreview()
{
    const flexreader::ColumnList ignored = flexreader::parseColumnList(m_ignoreColLineEdit->text());
    const int timeIndex = m_timeColSpinBox->value() - 1;
    const int n = m_linesPreviewSpinBox->value();
    const int h = m_headersSkipSpinBox->value();

    // These problems do not stop the redraw: they are gathered and shown together at the end, so
    // that the user sees the table along with what is wrong with it.
    QStringList problems;
    if (!ignored.invalidParts.isEmpty()) problems << flexreader::columnListProblem(ignored);
    if (ignored.contains(timeIndex))
        problems
            << tr("Your selected time column (%1) is in your list of columns to ignore.").arg(timeIndex + 1);
    // The pattern is checked only while one of these boxes makes use of it, so a half-typed
    // pattern raises no message when it has no effect.
    if (m_renameCheckBox->isChecked() || m_elementCheckBox->isChecked() || m_massCheckBox->isChecked()) {
        const QString p = flexreader::patternProblem(m_channelRELineEdit->text());
        if (!p.isEmpty()) problems << p;
    }

    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "Couldn't open file:" << m_path;
        showError(problems.join(QLatin1Char('\n')));
        return;
    }
    // Only the lines shown are read, never the whole file.
    std::vector<QByteArray> lines;
    // The limit covers the skipped lines, the header line, the shown rows and one spare. With 20
    // rows and 3 skipped lines at most 25 lines are read: the header is at index 3 and the rows
    // are at 4 to 23.
    while (int(lines.size()) < n + h + 2 && !file.atEnd()) {
        // One call returns at most 1048576 bytes, which bounds the memory for a file without line
        // breaks. The rest of a longer line comes back from the next call and counts as a line of
        // its own.
        QByteArray line = file.readLine(1 << 20);
        // Stripping both characters handles files with LF and with CR LF endings alike; a
        // remaining CR would end up in the last field.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        lines.push_back(line);
    }
    if (lines.size() < 2) {
        qDebug() << "Found less than two rows... abort!";
        problems << tr("%1 has fewer than two lines.").arg(QFileInfo(m_path).fileName());
        showError(problems.join(QLatin1Char('\n')));
        return;
    }
    // An index past the end gives an empty view, so a header line beyond the file can be parsed
    // like an empty one. The views point into the lines, which must therefore not change while a
    // view is in use.
    auto view = [&lines](size_t i) {
        return i < lines.size() ? std::string_view(lines[i].constData(), size_t(lines[i].size()))
                                : std::string_view();
    };
    if (size_t(h) >= lines.size())
        problems << tr("The header line (line %1) lies beyond the end of the file.").arg(h + 1);

    // The header line decides the separator only while the user has picked none.
    if (!m_delimiterChosen) {
        // A zero character means that no separator was recognised; the current entry then stays in
        // force.
        if (const char found = flexreader::detectedSeparator(view(size_t(h)))) {
            const int index = m_delimiterComboBox->findData(QChar(QLatin1Char(found)));
            if (index >= 0 && index != m_delimiterComboBox->currentIndex()) {
                // Without the blocker the new entry would announce a text change and queue a
                // second redraw of the same content.
                const QSignalBlocker quiet(m_delimiterComboBox);
                m_delimiterComboBox->setCurrentIndex(index);
            }
        }
    }
    // This is read after the detection above, so that the header and the rows are split with the
    // separator just found.
    const char separator = char(m_delimiterComboBox->currentData().toChar().unicode());

    QStringList headers = flexreader::headerFields(view(size_t(h)), separator);
    if (m_renameCheckBox->isChecked())
        headers = flexreader::renamedHeaders(headers, timeIndex, ignored, options().rules);
    if (timeIndex >= headers.size())
        problems << tr("The time column (%1) lies beyond the %2 columns of the header line.")
                        .arg(timeIndex + 1)
                        .arg(headers.size());

    // Old items have to go first, because lines with few fields create no items for their last
    // columns and would leave cells of the previous preview standing.
    m_tableWidget->clear();
    m_tableWidget->setRowCount(n);
    m_tableWidget->setColumnCount(int(headers.size()));
    m_tableWidget->setHorizontalHeaderLabels(headers);
    const QBrush green(QColor(QStringLiteral("green")));
    const QBrush grey(Qt::lightGray);
    for (int r = 0; r < n; ++r) {
        // Rows start right after the header line: with 2 skipped lines the header is at index 2
        // and row 0 shows index 3. When the file ends early, the remaining rows stay blank.
        const size_t index = size_t(h + 1 + r);
        if (index >= lines.size()) break;
        const QStringList fields = flexreader::lineFields(view(index), separator);
        // The header line fixes the number of columns: surplus fields of a line are not shown, and
        // missing ones leave empty cells.
        for (int j = 0; j < fields.size() && j < headers.size(); ++j) {
            auto* item = new QTableWidgetItem(fields.at(j));
            // The time column is tested first, so it keeps its green italics even if it is also
            // listed among the ignored columns.
            if (j == timeIndex) {
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
                item->setForeground(green);
            } else if (ignored.contains(j)) {
                item->setBackground(grey);
            }
            // The table takes ownership of the item and deletes it at the next clear().
            m_tableWidget->setItem(r, j, item);
        }
    }
    showError(problems.join(QLatin1Char('\n')));
}

// Looks next to the file in the path field for a NetCDF file of the same base name and takes the
// start time from its global time stamp. The start time changes only if the stamp parses
// completely.
void GeneralImportWidget::getNCTime()
{
    const QFileInfo info(m_pathLineEdit->text());
    const QDir folder = info.absoluteDir();
    // Only the last extension is cut off: "run.01.csv" gives "run.01" and so looks for
    // "run.01.nc". The comparison below ignores case, so "RUN.01.Nc" matches as well.
    const QString base = info.fileName().contains(QLatin1Char('.'))
                             ? info.fileName().left(info.fileName().lastIndexOf(QLatin1Char('.')))
                             : info.fileName();
    const QStringList candidates{base + QStringLiteral(".NC"), base + QStringLiteral(".nc")};
    QString found;
    // A path that is empty or ends in a slash has no file name; without this test a file called
    // just ".nc" would count as a match.
    if (!info.fileName().isEmpty()) {
        const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Unsorted);
        for (const QFileInfo& e : entries) {
            if (candidates.contains(e.fileName(), Qt::CaseInsensitive)) {
                found = e.absoluteFilePath();
                break;
            }
        }
    }
    if (found.isEmpty()) {
        showError(tr("No NetCDF file found in the same directory with the same name."));
        return;
    }
    qDebug() << "NetCDF file: " << found;
    int id = -1;
    if (nc_open(found.toUtf8().constData(), NC_NOWRITE, &id) != NC_NOERR) return;
    nc_type type = NC_NAT;
    size_t length = 0;
    QByteArray stamp;
    // The type and length are tested before reading: nc_get_att_text() applies to character
    // attributes, and the bound keeps an oversized attribute from being loaded.
    if (nc_inq_att(id, NC_GLOBAL, "experiment_date_time_stamp", &type, &length) == NC_NOERR &&
        type == NC_CHAR && length < 4096) {
        // The buffer must have its full size beforehand, since the library writes the attribute's
        // bytes straight into it and adds no terminator.
        stamp.resize(int(length));
        if (nc_get_att_text(id, NC_GLOBAL, "experiment_date_time_stamp", stamp.data()) != NC_NOERR)
            stamp.clear();
    }
    // The file is closed before the stamp is interpreted, so every path after a successful open
    // releases the handle.
    nc_close(id);
    // The stamp must carry a UTC offset, which is cut off and not applied. Fourteen digits
    // followed by "+0100" leave the fourteen digits that "yyyyMMddhhmmss" needs, read as local
    // time. A stamp without a sign is cleared, which makes the parsed time invalid and keeps the
    // start time as it was.
    QString text = QString::fromUtf8(stamp);
    if (text.contains(QLatin1Char('+')))
        text = text.left(text.indexOf(QLatin1Char('+')));
    else if (text.contains(QLatin1Char('-')))
        text = text.left(text.indexOf(QLatin1Char('-')));
    else
        text.clear();
    qDebug() << Q_FUNC_INFO << text;
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyyMMddhhmmss"));
    qDebug() << "Experiment time stamp: " << time;
    if (time.isValid()) {
        m_dateTimeEdit->setDateTime(time);
        showError(QString());
    }
}

// Runs the import and decides what becomes of the window: a message from processWholeFile() keeps
// it open, an empty one saves the form and disposes of it.
void GeneralImportWidget::runImport()
{
    QString problem;
    // The import runs inside the button's reaction; a large file takes seconds.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors are stacked, so each one set needs one restore. Turning a standard
    // exception into a message here lets control reach the restore and shows the user the cause.
    try {
        problem = processWholeFile();
    } catch (const std::exception& e) {
        problem = QString::fromLocal8Bit(e.what());
    }
    QApplication::restoreOverrideCursor();
    if (!problem.isEmpty()) {
        // Nothing was imported: the window stays open with its entries and the reason.
        showError(problem);
        return;
    }
    writeSettings();
    hide();
    deleteLater();
}

// The time format, the start time and the choice to find the element from the mass are not stored.
// That last box therefore starts unticked, and a restored element tick cannot collide with it.
void GeneralImportWidget::writeSettings()
{
    QSettings s;
    // Only the folder is kept, for the next file dialog: "/data/run1.csv" is stored as "/data".
    s.setValue(key("LastImportPath"), m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath());
    s.setValue(key("LastRegex"), m_channelRELineEdit->text());
    s.setValue(key("LastMachineName"), m_machineNameLineEdit->text());
    s.setValue(key("LastMassIndex"), m_massIndexSpinBox->value());
    s.setValue(key("LastElementIndex"), m_elementIndexSpinBox->value());
    s.setValue(key("LastMassChecked"), m_massCheckBox->isChecked());
    s.setValue(key("LastElementChecked"), m_elementCheckBox->isChecked());
    s.setValue(key("LastRenameChecked"), m_renameCheckBox->isChecked());
    // A separator found in the header line is not remembered as the user's choice.
    if (m_delimiterChosen)
        s.setValue(key("Delimiter"), m_delimiterComboBox->currentText());
    else
        s.remove(key("Delimiter"));
    s.setValue(key("TimeCol"), m_timeColSpinBox->value());
    s.setValue(key("ColumnsToIgnore"), m_ignoreColLineEdit->text());
    s.setValue(key("LinesToPreview"), m_linesPreviewSpinBox->value());
}

// Reads, checks and hands over the whole file. The returned text is the reason to keep the window
// open. Errors, unconfirmed warnings and overlapping data return before the sample and file lists
// are touched.
QString GeneralImportWidget::processWholeFile()
{
    const QString path = m_path;
    const QString fileName = QFileInfo(path).fileName();
    DelimitedTextReader reader;
    QString why;
    if (path.isEmpty() || !reader.readFile(path, &why, DelimitedTextReader::LineBreak::LineFeed)) {
        const QString text = path.isEmpty() ? tr("Choose a file to import first.")
                                            : tr("Couldn't open file: %1, %2").arg(path, why);
        OvLog().warningWithOrigin(text, origin());
        return text;
    }

    // The same snapshot serves the parsing here and the element and mass lookup at the end, so
    // both follow the same rules.
    const flexreader::ImportOptions o = options();
    flexreader::ImportTableResult table = flexreader::readTable(reader, o, fileName);
    // The raw text is released before the data are handed over, so that a large file is not held
    // in memory both as text and as numbers. Nothing below uses the reader.
    reader.clear();
    if (!table.error.isEmpty()) {
        OvLog().warningWithOrigin(table.error, origin());
        return table.error;
    }
    if (!table.warnings.isEmpty()) {
        const QString warnings = table.warnings.join(QLatin1Char('\n'));
        // Warnings need a second press. The first press stores the text and stops; if the next one
        // meets exactly the same text, the import goes ahead and the warnings are logged. If
        // changed entries lead to other warnings, those are shown first.
        if (warnings != m_heldWarnings) {
            m_heldWarnings = warnings;
            return warnings + QLatin1Char('\n')
                   + tr("Nothing was imported. Press Import again to import the file as it is read.");
        }
        for (const QString& warning : qAsConst(table.warnings))
            OvLog().warningWithOrigin(warning, origin());
    }
    // This is also reached when there were no warnings, so an earlier confirmation does not carry
    // over to a later import attempt.
    m_heldWarnings.clear();
    if (table.separatorDetected) {
        const int index = m_delimiterComboBox->findData(QChar(QLatin1Char(table.separator)));
        if (index >= 0) {
            // The box only displays the separator that was found. With signals blocked no redraw
            // is queued, and m_delimiterChosen stays false, so writeSettings() does not store it.
            const QSignalBlocker quiet(m_delimiterComboBox);
            m_delimiterComboBox->setCurrentIndex(index);
        }
    }
    if (table.droppedLines > 0)
        OvLog().debugWithOrigin(
            tr("%1 lines of %2 had fewer fields than the header line or no time and were left out.")
                .arg(table.droppedLines)
                .arg(fileName),
            origin());
    qDebug() << "Here's the duration: " << table.duration;

    const QString typedMachine = m_machineNameLineEdit->text();
    const QString machine = typedMachine.isEmpty() ? QStringLiteral("Unknown machine") : typedMachine;
    // The reader took only times of the years 1 to 9999: the start is a date, and the duration (at most
    // the span of those years) fits the whole seconds it is cut to.
    const QDateTime start = epochtime::toDateTime(table.startSeconds);
    // The end is cut to whole seconds after the start: a duration of 12.9 gives start plus 12
    // seconds.
    const QDateTime end = start.addSecs(qint64(std::floor(table.duration)));

    DataManager* data = Session().data();
    // The names and value arrays are parallel lists, and the hash holds pointers into
    // table.values. That container must not be resized while the hash is in use, and names have to
    // be unique, because a repeated name would replace the earlier array.
    QHash<QString, OstrelArray*> channels;
    for (int i = 0; i < table.channels.size(); ++i)
        channels.insert(table.channels.at(i), &table.values[size_t(i)]);
    // A refusal is reported as an overlap in time, and the table is dropped on return. The window
    // stays open, so the start time can be corrected and the import repeated.
    if (!data->addRawDataToInputData(path, table.channels, channels, &table.time, start, end,
                                     int(table.time.n_elem), machine)) {
        return tr("This data could not be imported due to an overlap with existing data.\n\nPlease check the "
                  "timestamp "
                  "and try again.");
    }
    // Frees the table's arrays before the per-channel work. From here on the pointers in the
    // channels hash are invalid and must not be followed.
    table.values.clear();
    table.time.reset();

    for (const QString& name : qAsConst(table.channels)) {
        QSharedPointer<TimeSeriesData> channel;
        try {
            // The series are fetched again by name, because the properties belong on the objects
            // that the data manager holds. A lookup that throws is treated like one that returns
            // null.
            channel = data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
        } catch (const std::exception&) {
        }
        if (!channel) {
            OvLog().debugWithOrigin(tr("Something went wrong while trying to import %1").arg(name), origin());
            return QString();
        }
        channel->setMachineName(machine);
        channel->calculateDataBounds();
        channel->calculateTimeBounds();
        const QPair<QString, QString> em = flexreader::elementAndMass(name, o);
        // Element and mass are set only if their boxes were ticked when the options were taken;
        // otherwise the property is left alone.
        if (o.rules.elementChecked) channel->setProperty("Element", em.first);
        if (o.massChecked) channel->setProperty("Mass", em.second);
    }

    // The sample entry and the file record share these whole seconds since the epoch, so both
    // describe the same interval.
    const double startSecs = double(start.toSecsSinceEpoch());
    const double endSecs = double(end.toSecsSinceEpoch());
    // QDir merely holds the path here and does not require a folder to exist there, so it can
    // carry the full path of the file.
    data->appendSampleToSampleList(
        QSharedPointer<OstrelSampleMetaData>::create(fileName, startSecs, endSecs, QDir(path)));
    auto record = QSharedPointer<ImportedMassSpecFile>::create(
        startSecs, endSecs, QDir(path), QDateTime::currentDateTime(), table.pointCount, table.channels);
    record->setMachineName(typedMachine);
    // A file counts as a single sample, listed under the same file name that was given to the
    // sample entry above.
    record->setListOfSamples({fileName});
    data->appendFileToFileList(record);
    importfinish::finish(*data);
    // The signal comes last, so that directly connected slots find the channels with their bounds
    // and properties set and both lists extended.
    emit data->dataChanged();
    return QString();
}
