/*
 * Builds the application's settings window in code, fills it from QSettings, writes it back on
 * Save, and copies bundled resource files into the user's folders. The constructor builds the
 * pages, fills the fixed lists, connects the signals and then calls loadSettings(), so the slots
 * are already live while stored values go in; m_loading keeps the language slot quiet meanwhile.
 * Row n of the list belongs to page n of the stack, and both navigation and search depend on that.
 * Widgets carry their search keywords in the dynamic property "metastring", which tag() sets and
 * search() reads. Closing deletes the window, so it has to be created with new.
 */
#include "preferenceswindow.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "preferencesfile.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "settingscatalogue.h"
#include "translator/translator.h"
#include "widgets/databrowser/tofchannels.h"
#include "widgets/desktopservices.h"
#include "writers/outputfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "interpolators/interpolator.h"

// Copies the files of one resource folder that match the patterns into an existing folder and
// returns how many arrived. A file of the same name in the destination is replaced, so edits made
// to it are lost; other files there stay. Subfolders are not entered, and one failed file is
// logged without stopping the rest.
int copyResourceFiles(const QString& resourceFolder, const QString& destination, const QStringList& patterns)
{
    // A path that was never stored arrives here as an empty string, so this case is logged and
    // answered with 0 instead of being treated as an error. The folder is not created.
    if (destination.trimmed().isEmpty() || !QFileInfo(destination).isDir()) {
        OvLog().informationWithOrigin(
            QObject::tr("There is no folder to copy %1 into (\"%2\"); nothing was copied.").arg(resourceFolder, destination),
            OV_ORIGIN);
        return 0;
    }
    const QDir source(resourceFolder);
    const QDir target(destination);
    int copied = 0;
    for (const QString& name : source.entryList(patterns, QDir::Files, QDir::Name)) {
        const QString from = source.absoluteFilePath(name);
        const QString to = target.absoluteFilePath(name);
        bool ok = false;
        QFile in(from);
        SafeSaveFile out(to);
        // ok stays false when either file cannot be opened. An empty source file still counts as
        // copied, since 0 bytes written equals a size of 0, while a failed write returns -1 and
        // never reaches commit().
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
            const QByteArray bytes = in.readAll();
            // The old copy is replaced only once the new one is complete beside it.
            ok = out.write(bytes) == bytes.size() && out.commit();
        }
        if (ok) {
            // The permissions are set explicitly because the user is meant to be able to edit the
            // copies. The flags replace the former ones, and none is given for group or others.
            QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                          QFileDevice::WriteUser);
            OvLog().informationWithOrigin(QObject::tr("Copied %1 to %2").arg(from, to), OV_ORIGIN);
            ++copied;
        } else {
            OvLog().informationWithOrigin(QObject::tr("There was a problem copying %1 to %2").arg(from, to),
                                          OV_ORIGIN);
        }
    }
    return copied;
}

namespace {

// The rules react to the dynamic property "filtered" that search() sets. They cover four widget
// types: a matching combo box or push button brings up its page without changing colour itself,
// which is why labels are tagged together with their fields.
const char* const kStyleRules = "QLineEdit[filtered=true] { background: rgb(220,120,120); }"
                                "QLabel[filtered=true] { color: rgb(220,120,120); }"
                                "QToolButton[filtered=true] { color: rgb(220,120,120); }"
                                "QCheckBox[filtered=true] { color: rgb(220,120,120); }";

// Rich text for the two editable time stamp lists. Letter case matters in these expressions: with
// "dd MM yyyy hh mm ss", 5 March 2021 at 14:07:09 reads "05 03 2021 14 07 09", MM being the month
// and mm the minute.
QString dateFormatToolTip()
{
    return QStringLiteral(
        "<table border=\"0\"><tr><th>Expression</th><th>Output</th></tr>"
        "<tr><td>d</td><td>the day as number without a leading zero (1 to 31)</td></tr>"
        "<tr><td>dd</td><td>the day as number with a leading zero (01 to 31)</td></tr>"
        "<tr><td>ddd</td><td>the abbreviated localised day name (e.g. 'Mon' to 'Sun')</td></tr>"
        "<tr><td>dddd</td><td>the long localised day name (e.g. 'Monday' to 'Sunday')</td></tr>"
        "<tr><td>M</td><td>the month as number without a leading zero (1-12)</td></tr>"
        "<tr><td>MM</td><td>the month as number with a leading zero (01-12)</td></tr>"
        "<tr><td>MMM</td><td>the abbreviated localised month name (e.g. 'Jan' to 'Dec')</td></tr>"
        "<tr><td>MMMM</td><td>the long localised month name (e.g. 'January' to 'December')</td></tr>"
        "<tr><td>yy</td><td>the year as two digit number (00-99)</td></tr>"
        "<tr><td>yyyy</td><td>the year as four digit number</td></tr><tr><td></td><td></td></tr>"
        "<tr><td>h</td><td>the hour without a leading zero (0 to 23 or 1 to 12 if AM/PM display)</td></tr>"
        "<tr><td>hh</td><td>the hour with a leading zero (00 to 23 or 01 to 12 if AM/PM display)</td></tr>"
        "<tr><td>m</td><td>the minute without a leading zero (0 to 59)</td></tr>"
        "<tr><td>mm</td><td>the minute with a leading zero (00 to 59)</td></tr>"
        "<tr><td>s</td><td>the whole second without a leading zero (0 to 59)</td></tr>"
        "<tr><td>ss</td><td>the whole second with a leading zero where applicable (00 to 59)</td></tr></table>");
}

// An empty list stands for no choice by the user and reads "Default"; a list of 12 names reads "12
// channels". The same wording serves both time-of-flight groups, on loading and after a channel
// window closes.
QString channelsText(const QStringList& channels)
{
    return channels.isEmpty() ? QStringLiteral("Default") : QStringLiteral("%1 channels").arg(channels.size());
}

// Selects an entry by its exact, case-sensitive text. A stored text that is not in the list leaves
// the current entry as it is, so an outdated setting never empties the box. A real change of index
// emits the box's signals, which matters for the language list.
void selectText(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// One set of bundled files that restore() can copy out. The name is the word a restore button
// passes, the folder is a resource path, and the key is the full settings key, group included,
// that holds the destination.
struct RestoreRow
{
    const char* name;
    const char* folder;
    QStringList patterns;
    const char* key;
};

// The table is built on the first call and shared afterwards. The word "all" must not be used as a
// row name, because restore() takes it to mean every row. The destinations of "packages", "db" and
// "imaging" have no field on the Paths page, so they come from the settings alone.
const QList<RestoreRow>& restoreRows()
{
    static const QList<RestoreRow> rows = {
        {"rm", ":/reference_materials", {QStringLiteral("*.json")}, "Paths/ReferenceMaterialPath"},
        {"packages", ":/site-packages", {QStringLiteral("*.py")}, "Paths/PythonHelpersPath"},
        {"db", ":/database_scripts", {QStringLiteral("*.py")}, "Paths/DatabaseScriptsPath"},
        {"imaging", ":/imaging_inspectors", {QStringLiteral("*.py")}, "Paths/ImagingInspectorsPath"},
        {"drs", ":/drs", {QStringLiteral("*.py"), QStringLiteral("*.ui")}, "Paths/DataReductionSchemesPath"},
        {"ui", ":/ui", {QStringLiteral("*.ui"), QStringLiteral("*.py")}, "Paths/UIPluginsPath"},
    };
    return rows;
}

} // namespace

// Creates a widget with a parent, which then owns it, and gives it an object name. The names are
// not decoration: style rules such as QWidget#buttonBox and the findChild() calls in the
// constructor look widgets up by them.
template <typename T>
T* OstrelPreferences::make(const char* objectName, QWidget* parent)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

// The order of the steps matters. Pages must exist before fillLists() and the connections use
// their widgets, the first row is selected once the list is connected to the stack, and
// loadSettings() comes last because it touches widgets of nearly every page.
OstrelPreferences::OstrelPreferences(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OstrelPreferences"));
    setWindowTitle(tr("Preferences"));
    // The window is still hidden here, so Qt holds the resize event back until it is shown. By
    // then m_overlay and m_stack exist, and resizeEvent() uses both without a check.
    resize(888, 771);
    setStyleSheet(QString::fromLatin1(kStyleRules));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* left = new QFrame(this);
    left->setFrameShape(QFrame::NoFrame);
    left->setLineWidth(0);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setSpacing(6);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = make<QLabel>("preferencesLabel", left);
    m_titleLabel->setText(tr("Preferences"));
    m_titleLabel->setProperty("ostrel_type", QStringLiteral("PanelTitle"));
    m_filter = make<QLineEdit>("filterLineEdit", left);
    m_filter->setPlaceholderText(tr("Filter..."));
    m_filter->setToolTip(tr("Search for a setting..."));
    m_filter->setClearButtonEnabled(true);
    m_filter->setFixedWidth(190);
    m_list = make<QListWidget>("listWidget", left);
    // This attribute has an effect on macOS only, where it turns off the focus ring around the
    // list.
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list->setFixedWidth(200);
    leftLayout->addWidget(m_titleLabel);
    leftLayout->addWidget(m_filter, 0, Qt::AlignHCenter);
    leftLayout->addWidget(m_list);
    m_stack = make<QStackedWidget>("stackedWidget", this);
    top->addWidget(left);
    top->addWidget(m_stack, 1);
    outer->addLayout(top, 1);
    m_buttons = make<QDialogButtonBox>("buttonBox", this);
    m_buttons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults);
    m_buttons->setStyleSheet(QStringLiteral("QWidget#buttonBox { background: rgb(45,46,48) }"));
    outer->addWidget(m_buttons);

    // The order of these calls decides the row numbers, since addPage() adds one list row and one
    // stack page each time. A new page belongs in this block, before the blank page.
    buildLanguagePage();
    buildImportPage();
    buildPathsPage();
    buildStatsPage();
    buildStylePage();
    buildWarningsPage();
    buildAdvancedPage();
    // The blank page has no list row. It has to come after the real pages, because a page without
    // a row in between would shift all later rows against their pages.
    m_blankPage = make<QWidget>("blankPage", m_stack);
    m_stack->addWidget(m_blankPage);

    // Laid over the page stack only, shown while a search matches nothing.
    m_overlay = make<QWidget>("noMatchOverlay", this);
    m_overlay->setAttribute(Qt::WA_StyledBackground, true);
    // The rule names the overlay itself. A plain QWidget rule would also apply to the label on it
    // and lay the half-transparent black over that area twice.
    m_overlay->setStyleSheet(QStringLiteral("QWidget#noMatchOverlay { background: rgba(0,0,0,160); }"));
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    auto* overlayLabel = new QLabel(QStringLiteral("<span style=\"font-size:18pt; font-weight:600; color:white;\">No "
                                                   "matching preferences<br>please try a different filter</span>"),
                                    m_overlay);
    overlayLabel->setAlignment(Qt::AlignCenter);
    overlayLayout->addWidget(overlayLabel);
    m_overlay->hide();

    fillLists();

    // The slot goes by the row number and ignores the text, so translated row texts cannot break
    // the link to the pages.
    connect(m_list, &QListWidget::currentTextChanged, this,
            [this](const QString&) { m_stack->setCurrentIndex(m_list->currentRow()); });
    connect(m_filter, &QLineEdit::textChanged, this, &OstrelPreferences::search);
    connect(m_buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        switch (m_buttons->standardButton(button)) {
        case QDialogButtonBox::Save:
            // Saving comes before close(), because closing schedules the deletion of the window.
            // The deletion itself waits for the event loop, so the widgets are still valid until
            // this slot has returned.
            saveSettings();
            close();
            break;
        // Cancel writes nothing, but it also takes nothing back: a language already confirmed and
        // a colour-blindness flag already clicked are in the settings by then.
        case QDialogButtonBox::Cancel:
            close();
            break;
        case QDialogButtonBox::RestoreDefaults: {
            QMessageBox box(QMessageBox::Question, QString(), tr("Reset all preferences?"),
                            QMessageBox::Yes | QMessageBox::Cancel, this);
            CommonUI::putInFront(&box);
            box.setObjectName(QStringLiteral("resetPreferencesBox"));
            box.setInformativeText(tr("Are you sure you want to reset all preferences? You cannot undo this action."));
            // Enter picks the default button, so Cancel is made the default to keep a hasty key
            // press from wiping the settings. Anything but Yes leaves them alone.
            box.setDefaultButton(QMessageBox::Cancel);
            if (box.exec() == QMessageBox::Yes)
                restoreDefaults();
            break;
        }
        default:
            break;
        }
    });
    // currentTextChanged also fires when code changes the entry. That is why loadSettings() raises
    // m_loading around its own changes; without it, opening the window could ask about a language
    // change.
    connect(m_language, &QComboBox::currentTextChanged, this, &OstrelPreferences::languageChosen);
    // The gap in minutes has a meaning for one mode only. "By selection time gaps" contains "time"
    // and shows the spin box; "By data file gaps" does not and hides it. textActivated reacts to
    // the user alone, so loadSettings() sets the visibility itself.
    connect(m_discMode, &QComboBox::textActivated, this,
            [this](const QString& text) { m_timeGap->setVisible(text.contains(QLatin1String("time"))); });
    // A theme is applied as a preview as soon as the user picks it, while its name is stored by
    // saveSettings(). textActivated stays silent when loadSettings() selects the stored theme, so
    // opening the window does not restyle the application.
    connect(m_theme, &QComboBox::textActivated, this, [](const QString& name) {
        CUI().parseStyle(QStringLiteral(":/themes/") + name, true);
        CUI().applyStyleToApp();
    });
    connect(m_colorblind, &QCheckBox::clicked, this, [this](bool checked) {
        // The flag is not passed to parseStyle(), so it goes into the settings before the theme is
        // parsed again. clicked is used because setChecked() in loadSettings() does not emit it.
        QSettings().setValue(QStringLiteral("UseColorblindStyleMods"), checked);
        CUI().parseStyle(QStringLiteral(":/themes/") + m_theme->currentText(), true);
        CUI().applyStyleToApp();
    });
    connect(m_pythonFont, &QPushButton::clicked, this, [this]() {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, QFont(), this, tr("Choose a font to use in python editors"),
                                                QFontDialog::MonospacedFonts);
        // The font of the button is where the choice is kept: it previews the font, and
        // saveSettings() reads it back from there. When the dialog is cancelled ok is false and
        // the font stays.
        if (ok)
            m_pythonFont->setFont(font);
    });

    m_list->setCurrentRow(0);
    // These two groups are hidden, not left out. Their check boxes still take the stored values in
    // loadSettings() and hand them back in saveSettings(), so those settings survive a save
    // unchanged. findChild() needs exactly the names given in buildAdvancedPage(), else it returns
    // null.
    findChild<QGroupBox*>(QStringLiteral("mtGroupBox"))->hide();
    findChild<QGroupBox*>(QStringLiteral("pythonGroupBox"))->hide();
    loadSettings();
}

OstrelPreferences::~OstrelPreferences() = default;

// Adds a page to the stack and its row to the list in one go, which keeps row and page numbers
// equal. The page comes back with a QVBoxLayout that already holds the heading and a line; callers
// rely on that type when they cast page->layout() and add their own content below.
QWidget* OstrelPreferences::addPage(const QString& rowText, int glyph, const QString& header, const char* objectName)
{
    auto* page = make<QWidget>(objectName, m_stack);
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(header, page);
    QFont font = title->font();
    font.setPointSize(18);
    title->setFont(font);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(title);
    layout->addWidget(line);
    m_stack->addWidget(page);
    auto* item = new QListWidgetItem(CUI().icon(glyph), rowText, m_list);
    // retranslate() reads the row's text from this role and not from the shown text, which
    // setText() overwrites on each language change.
    item->setData(Qt::UserRole, rowText);
    return page;
}

// Stores the keywords as one string, and a second call for the same widget replaces the first.
// search() looks for the typed text as one piece: "import tof" finds "vitesse import tof", whereas
// "tof import" does not. The order of the words therefore counts.
void OstrelPreferences::tag(const char* keywords, std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        w->setProperty("metastring", QString::fromLatin1(keywords));
}

void OstrelPreferences::buildLanguagePage()
{
    QWidget* page = addPage(tr("Language"), 0xF1AB, tr("Language"), "languagePage");
    auto* form = new QFormLayout();
    auto* label = make<QLabel>("languageLabel", page);
    label->setText(tr("Select language:"));
    // The list stays empty until loadSettings() fills it, because filling it emits signals that
    // have to be kept from languageChosen().
    m_language = make<QComboBox>("languageComboBox", page);
    form->addRow(label, m_language);
    static_cast<QVBoxLayout*>(page->layout())->addLayout(form);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    tag("language", {m_language, label});
}

// Builds the controls for the data importers. The time stamp, timeline, xml field and PE lists are
// created empty and filled on the first loadSettings(), the locale list by fillLists(), and the
// two lists with fixed positions right here.
void OstrelPreferences::buildImportPage()
{
    QWidget* page = addPage(tr("Import"), 0xF019, tr("Import"), "importPage");
    auto* pageLayout = static_cast<QVBoxLayout*>(page->layout());
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    auto label = [page](const char* name, const QString& text) {
        auto* l = new QLabel(text, page);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    QLabel* agilentLabel = label("agilentLabel", tr("Agilent time stamp format"));
    m_agilentFormat = make<QComboBox>("agilentComboBox", page);
    QLabel* xmlLabel = label("agilentXmlFieldLabel", tr("Agilent xml label field"));
    xmlLabel->setToolTip(tr("Choose which field to load as the sample label when loading information from Agilent xml files"));
    m_agilentXmlField = make<QComboBox>("agilentXmlFieldComboBox", page);
    QLabel* timelineLabel = label("agilentTimestampOptionsLabel", tr("Agilent timestamp options"));
    m_agilentTimeline = make<QComboBox>("agilentTimestampOptionsComboBox", page);
    QLabel* xLabel = label("xseriesLabel", tr("X Series time stamp format"));
    m_xSeriesFormat = make<QComboBox>("xSeriesComboBox", page);
    QLabel* localeLabel = label("localeLabel", tr("Data locale"));
    m_locale = make<QComboBox>("localeComboBox", page);
    QLabel* peLabel = label("peOptionsLabel", tr("PE NetCDF timestamp options"));
    m_peOptions = make<QComboBox>("peOptionsComboBox", page);
    form->addRow(agilentLabel, m_agilentFormat);
    form->addRow(xmlLabel, m_agilentXmlField);
    form->addRow(timelineLabel, m_agilentTimeline);
    form->addRow(xLabel, m_xSeriesFormat);
    form->addRow(localeLabel, m_locale);
    form->addRow(peLabel, m_peOptions);
    pageLayout->addLayout(form);

    // Each time-of-flight button opens the channel window of its kind on its own, without blocking;
    // the label shows the stored choice again once the window is gone.
    auto* tof = make<QGroupBox>("icpTofGroupBox", page);
    tof->setTitle(tr("icpTOF"));
    auto* tofForm = new QFormLayout(tof);
    auto* tofButton = make<QPushButton>("icpTOFChannelsButton", tof);
    tofButton->setText(tr("Customise channels to import"));
    m_icpTofChannels = make<QLabel>("icpTOFChannelsLabel", tof);
    connect(tofButton, &QPushButton::clicked, this, [this] {
        // The channel window gets no parent, so it is a window of its own that can outlive the
        // preferences. WA_DeleteOnClose makes closing it emit destroyed, on which the label update
        // below depends.
        auto* window = new TOFChannelsWidget(new ICPTOFIO);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The label is the context object of this connection. If the preferences are closed first,
        // the label is gone and Qt drops the connection, so the lambda never runs on a dead
        // pointer. The stored list is read afresh at that moment.
        connect(window, &QObject::destroyed, m_icpTofChannels, [label = m_icpTofChannels] {
            label->setText(channelsText(QSettings().value(QStringLiteral("icpTOF/Channels")).toStringList()));
        });
        window->show();
    });
    tofForm->addRow(tofButton, m_icpTofChannels);
    auto* tofFormatLabel = make<QLabel>("icpTofFormatLabel", tof);
    tofFormatLabel->setText(tr("Import data as"));
    m_icpTofFormat = make<QComboBox>("icpTofFormatComboBox", tof);
    // The order is part of the stored meaning: loadSettings() and saveSettings() treat position 0
    // as true for "icpTOF/ConvertToCPS" and position 1 as false. Swapping the entries would invert
    // existing settings.
    m_icpTofFormat->addItems({tr("Counts per second"), tr("Ions per extraction")});
    m_icpTofFormat->setMinimumWidth(150);
    tofForm->addRow(tofFormatLabel, m_icpTofFormat);
    auto* vitesse = make<QGroupBox>("vitesseGroupBox", page);
    vitesse->setTitle(tr("Vitesse"));
    auto* vForm = new QFormLayout(vitesse);
    auto* vButton = make<QPushButton>("vitesseChannelsButton", vitesse);
    vButton->setText(tr("Customise channels to import"));
    m_vitesseChannels = make<QLabel>("vitesseChannelsLabel", vitesse);
    connect(vButton, &QPushButton::clicked, this, [this] {
        // Works like the icpTOF button above, with its own reader class and its own settings key.
        auto* window = new TOFChannelsWidget(new VitesseIO);
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(window, &QObject::destroyed, m_vitesseChannels, [label = m_vitesseChannels] {
            label->setText(channelsText(QSettings().value(QStringLiteral("Vitesse/Channels")).toStringList()));
        });
        window->show();
    });
    vForm->addRow(vButton, m_vitesseChannels);
    m_vitesseSubtracted = make<QCheckBox>("vitesseAlreadySubtractedCheckBox", vitesse);
    m_vitesseSubtracted->setText(tr("Treat channels as already background subtracted"));
    m_vitesseSubtracted->setToolTip(tr("Checking this box will set the BackgroundSubtracted property on the imported "
                                       "channels. Having this property bypasses the need for a baseline selection group."));
    vForm->addRow(m_vitesseSubtracted);
    auto* o3 = make<QGroupBox>("ostrel3GroupBox", page);
    o3->setTitle(tr("ostrel 3"));
    auto* o3Form = new QFormLayout(o3);
    auto* o3Label1 = new QLabel(tr("Import intermediate and output channels?"), o3);
    auto* o3Label2 = new QLabel(tr("Import data reduction scheme settings?"), o3);
    m_o3NonInputs = make<QCheckBox>("ostrel3NonInputsCheckBox", o3);
    m_o3Drs = make<QCheckBox>("ostrel3DrsCheckBox", o3);
    o3Form->addRow(o3Label1, m_o3NonInputs);
    o3Form->addRow(o3Label2, m_o3Drs);
    auto* o4 = make<QGroupBox>("ostrel4GroupBox", page);
    o4->setTitle(tr("ostrel 4"));
    auto* o4Form = new QFormLayout(o4);
    auto* o4Label = new QLabel(tr("Ask to import stored reference material data that differs from the current data?"), o4);
    m_sessionRM = make<QCheckBox>("importSessionRMCheckBox", o4);
    o4Form->addRow(o4Label, m_sessionRM);
    auto* log = make<QGroupBox>("logGroupBox", page);
    log->setTitle(tr("Laser log"));
    auto* logForm = new QFormLayout(log);
    auto* durationLabel = make<QLabel>("logEventDurationLabel", log);
    durationLabel->setText(tr("Minimum event duration"));
    m_logDuration = make<QDoubleSpinBox>("logEventDurationSpinBox", log);
    // The box works in milliseconds while the setting holds seconds, and loadSettings() and
    // saveSettings() convert by 1000. With two decimals the smallest step kept is 0.01 msec; finer
    // stored values are rounded when shown.
    m_logDuration->setRange(0, 10000);
    m_logDuration->setDecimals(2);
    m_logDuration->setSuffix(tr(" msec."));
    const QString durationTip = tr("<html><head/><body><p>Events in the laser log that are &quot;on&quot; for less than "
                                   "this duration will be skipped.</p></body></html>");
    durationLabel->setToolTip(durationTip);
    m_logDuration->setToolTip(durationTip);
    auto* keepLabel = make<QLabel>("eventsToKeepLabel", log);
    keepLabel->setText(tr("Events to keep"));
    m_eventsToKeep = make<QComboBox>("eventsToKeepComboBox", log);
    // The position of the entry is what gets stored, as 0, 1 or 2. New entries belong at the end,
    // or stored choices would change their meaning.
    m_eventsToKeep->addItems({tr("All"), tr("Only first per sample"), tr("Only last per sample")});
    logForm->addRow(durationLabel, m_logDuration);
    logForm->addRow(keepLabel, m_eventsToKeep);
    // A loop over a braced list needs one common element type, hence the casts to QWidget*.
    for (QWidget* group : {static_cast<QWidget*>(tof), static_cast<QWidget*>(vitesse), static_cast<QWidget*>(o3),
                           static_cast<QWidget*>(o4), static_cast<QWidget*>(log)})
        pageLayout->addWidget(group);
    pageLayout->addStretch();

    // Group boxes, labels and buttons are tagged along with the input fields, so that a match has
    // something on the page to colour.
    tag("import time format options agilent", {m_agilentFormat, m_agilentXmlField, agilentLabel, xmlLabel, m_agilentTimeline});
    tag("import time format options X Series", {m_xSeriesFormat, xLabel});
    tag("import data date time format locale", {localeLabel, m_locale});
    tag("import ostrel 3 drs", {o3, o3Label1, o3Label2, m_o3NonInputs, m_o3Drs});
    tag("import ostrel 4 reference materials", {o4, o4Label, m_sessionRM});
    tag("laser log duration sample on event", {log, durationLabel, m_logDuration});
    tag("vitesse import tof", {m_vitesseChannels, vButton, vitesse, m_vitesseSubtracted});
    tag("icptof import tof", {tof, m_icpTofChannels, tofButton, tofFormatLabel, m_icpTofFormat});
}

// Builds one row per configurable folder from a table: a text field, a button to choose a folder
// and a button to open it. The fields end up in m_paths, through which loading and saving reach
// them.
void OstrelPreferences::buildPathsPage()
{
    QWidget* page = addPage(tr("Paths"), 0xF07B, tr("Paths"), "pathsPage");
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // The prefix forms the object names, the key is the settings key without its "Paths/" group,
    // and a null getTip leaves both buttons of the row without a tool tip.
    struct Row
    {
        const char* prefix;
        const char* key;
        const char* text;
        const char* getTip;
        const char* keywords;
    };
    // A new row needs two more entries elsewhere: its default in the pathDefaults map of
    // loadSettings() and its key in the list that saveSettings() walks through. Without the
    // second, edits to the field would not be stored.
    const Row rows[] = {
        {"rm", "ReferenceMaterialPath", "Reference Materials", "Set the location of the folder containing your ref mat files",
         "reference materials standards paths"},
        {"importers", "ImportersPath", "Importers", nullptr, "importer actions paths python"},
        {"drs", "DataReductionSchemesPath", "Data Reduction Schemes", "Set the default location to look for DRS files",
         "data reduction scheme drs paths python"},
        {"qaqc", "QAQCModulesPath", "QAQC Modules", "Set the default location to look for QAQC modules",
         "qa qc qaqc paths python"},
        {"ui", "UIPluginsPath", "UI Plugins", nullptr, "python paths ui"},
        {"python", "PythonPath", "Python Site Packages", "Set the location of python site packages you wish to use with ostrel",
         "python paths site packages"},
    };
    for (const Row& row : rows) {
        const QString prefix = QString::fromLatin1(row.prefix);
        auto* label = new QLabel(tr(row.text), page);
        label->setObjectName(prefix + QStringLiteral("Label"));
        auto* line = new QLineEdit(page);
        line->setObjectName(prefix + QStringLiteral("LineEdit"));
        auto* get = new QToolButton(page);
        get->setObjectName(prefix + QStringLiteral("GetPathButton"));
        get->setText(QStringLiteral("..."));
        get->setIcon(CUI().icon(0xF07B));
        if (row.getTip)
            get->setToolTip(tr(row.getTip));
        auto* show = new QToolButton(page);
        show->setObjectName(prefix + QStringLiteral("ShowPathButton"));
        show->setText(QStringLiteral("..."));
        show->setIcon(CUI().icon(0xF061));
        if (row.getTip)
            show->setToolTip(tr("Go to this folder"));
        auto* fields = new QHBoxLayout();
        fields->addWidget(line);
        fields->addWidget(get);
        // The array behind this list lives as long as the variable, so it is still valid when
        // tag() reads it further down in the same pass.
        std::initializer_list<QWidget*> tagged = {line, get, show, label};
        // The Python setting can hold several folders joined by ";", so this row gets an extra
        // button that appends a folder where the ordinary one replaces the whole text.
        if (prefix == QLatin1String("python")) {
            auto* add = make<QToolButton>("pythonAddPathButton", page);
            add->setIcon(CUI().icon(0xF067));
            add->setToolTip(tr("Add a location containing python packages to use with ostrel"));
            fields->addWidget(add);
            connect(add, &QToolButton::clicked, this, [this, line]() { setPathLocation(line, true); });
            // The button exists in this branch alone and is not part of the list above, so it gets
            // its keywords here.
            add->setProperty("metastring", QString::fromLatin1(row.keywords));
        }
        fields->addWidget(show);
        form->addRow(label, fields);
        tag(row.keywords, tagged);
        // The lambdas copy the pointer to the field of this row. Both live on the same page, so
        // the field is valid whenever one of its buttons can be clicked.
        connect(get, &QToolButton::clicked, this, [this, line]() { setPathLocation(line); });
        connect(show, &QToolButton::clicked, this, [this, line]() { goToPathLocation(line); });
        m_paths.insert(QString::fromLatin1(row.key), line);
    }
    static_cast<QVBoxLayout*>(page->layout())->addLayout(form);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
}

// Builds three groups with different targets. The session group is read from and written to the
// DataManager of the open session, while the defaults and the splines live in the settings and
// leave the open session's two methods alone.
void OstrelPreferences::buildStatsPage()
{
    QWidget* page = addPage(tr("Stats"), 0xF1EC, tr("Stats options"), "statsPage");
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto group = [page](const char* name, const QString& title) {
        auto* g = new QGroupBox(title, page);
        g->setObjectName(QString::fromLatin1(name));
        return g;
    };
    // Adds a labelled combo box to a form and returns both. The box becomes a member, and the
    // label is needed again for the tags at the end of the method.
    auto rowOf = [this](QGroupBox* g, QFormLayout* form, const char* labelName, const QString& text, const char* boxName) {
        auto* label = make<QLabel>(labelName, g);
        label->setText(text);
        auto* box = make<QComboBox>(boxName, g);
        form->addRow(label, box);
        return std::make_pair(label, box);
    };
    QGroupBox* session = group("sessionStatsGroupBox", tr("For this session"));
    auto* sessionForm = new QFormLayout(session);
    auto bl = rowOf(session, sessionForm, "baselineStatsLabel", tr("Baseline stats calculation:"), "baselineStatsComboBox");
    auto nm = rowOf(session, sessionForm, "normalStatsLabel", tr("Normal stats calculation:"), "normalStatsComboBox");
    QGroupBox* defaults = group("defaultStatsGroupBox", tr("Defaults for new sessions"));
    auto* defaultForm = new QFormLayout(defaults);
    auto dbl = rowOf(defaults, defaultForm, "defaultBLStatsLabel", tr("Baseline stats calculation:"), "defaultBLStatsComboBox");
    auto dnm = rowOf(defaults, defaultForm, "defaultNormalStatsLabel", tr("Normal stats calculation:"),
                     "defaultNormalStatsComboBox");
    QGroupBox* splines = group("splineGroupBox", tr("Splines"));
    auto* splineForm = new QFormLayout(splines);
    auto bs = rowOf(splines, splineForm, "baselineSplineLabel", tr("Default for baselines"), "baselineSplineComboBox");
    auto rs = rowOf(splines, splineForm, "rmSplineLabel", tr("Default for reference materials"), "rmSplineComboBox");
    auto dm = rowOf(splines, splineForm, "discModeLabel", tr("Discontinuities"), "discModeComboBox");
    m_timeGap = make<QSpinBox>("timeGapSpinBox", splines);
    // QSpinBox::setValue() clamps to the range, so a negative stored gap would show as 0 and be
    // saved as 0.
    m_timeGap->setRange(0, 99999999);
    m_timeGap->setSingleStep(15);
    m_timeGap->setSuffix(tr(" minutes"));
    splineForm->addRow(QString(), m_timeGap);
    m_baselineStats = bl.second;
    m_normalStats = nm.second;
    m_defaultBaselineStats = dbl.second;
    m_defaultNormalStats = dnm.second;
    m_baselineSpline = bs.second;
    m_rmSpline = rs.second;
    m_discMode = dm.second;
    // The mode is stored as the text of the entry, not as its position, and the word "time" in it
    // decides whether the gap field is shown. Rewording an entry therefore affects stored settings
    // and the visibility check.
    m_discMode->addItems({tr("None"), tr("By data file gaps"), tr("By log file gaps"), tr("By selection time gaps")});
    layout->addWidget(session);
    layout->addWidget(defaults);
    layout->addWidget(splines);
    layout->addStretch();
    tag("stats statistics calculation baselines", {session, m_baselineStats, bl.first, m_defaultBaselineStats, dbl.first});
    tag("stats statistics calculation normal", {defaults, m_normalStats, nm.first, m_defaultNormalStats, dnm.first});
    tag("stats statistics calculation spline", {splines, bs.first, m_baselineSpline, rs.first, m_rmSpline});
    tag("stats statistics calculation spline discontinuities gap", {m_discMode, dm.first, m_timeGap});
}

// Builds the appearance controls. The theme and scheme lists are filled by fillLists(), and what a
// click does is connected in the constructor.
void OstrelPreferences::buildStylePage()
{
    QWidget* page = addPage(tr("Style"), 0xF1FC, tr("Style"), "stylePage");
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* ui = make<QGroupBox>("uiGroupBox", page);
    ui->setTitle(tr("Interface"));
    auto* uiForm = new QFormLayout(ui);
    auto* csLabel = make<QLabel>("uiCSLabel", ui);
    csLabel->setText(tr("Colour Scheme"));
    m_theme = make<QComboBox>("uiCSComboBox", ui);
    uiForm->addRow(csLabel, m_theme);
    m_colorblind = make<QCheckBox>("colorblindCheckBox", ui);
    m_colorblind->setText(tr("Use colour-blindness modifications"));
    uiForm->addRow(m_colorblind);
    auto* py = make<QGroupBox>("pythonStyleGroupBox", page);
    py->setTitle(tr("Python Editor"));
    auto* pyForm = new QFormLayout(py);
    auto* pyCSLabel = make<QLabel>("pythonCSLabel", py);
    pyCSLabel->setText(tr("Colour scheme"));
    m_pythonScheme = make<QComboBox>("pythonCSComboBox", py);
    auto* fontLabel = make<QLabel>("fontLabel", py);
    fontLabel->setText(tr("Font"));
    m_pythonFont = make<QPushButton>("pythonFontButton", py);
    m_pythonFont->setText(tr("Click to select"));
    pyForm->addRow(pyCSLabel, m_pythonScheme);
    pyForm->addRow(fontLabel, m_pythonFont);
    layout->addWidget(ui);
    layout->addWidget(py);
    layout->addStretch();
    tag("style font python scheme", {fontLabel, m_pythonFont});
    tag("style color scheme python", {pyCSLabel, m_pythonScheme});
}

// Makes one check box per warning found in the settings at the moment the window is built. With no
// such key the page holds just the reset button, and a warning stored later appears when the
// window is next opened.
void OstrelPreferences::buildWarningsPage()
{
    QWidget* page = addPage(tr("Warnings"), 0xF071, tr("Warnings"), "warningsPage");
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    m_warningsLayout = new QFormLayout();
    m_warningsLayout->setObjectName(QStringLiteral("warningsFormLayout"));
    m_warningsLayout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    QSettings settings;
    // Static, so the expression is compiled once and not for each window.
    static const QRegularExpression warning(QStringLiteral("ostrelwarnings/"));
    for (const QString& key : settings.allKeys()) {
        if (!warning.match(key).hasMatch())
            continue;
        // The row shows the key without its group: "ostrelwarnings/abc" becomes "abc".
        // saveSettings() puts the same prefix back in front, so the name in m_warningRows has to
        // stay exactly as cut here.
        QString name = key;
        name.remove(QStringLiteral("ostrelwarnings/"));
        auto* box = new QCheckBox(page);
        box->setChecked(settings.value(key).toBool());
        m_warningsLayout->addRow(name, box);
        m_warningRows << qMakePair(name, box);
    }
    layout->addLayout(m_warningsLayout);
    auto* reset = make<QPushButton>("resetWarningsButton", page);
    reset->setText(tr("Reset all warnings"));
    connect(reset, &QPushButton::clicked, this, &OstrelPreferences::resetAllWarnings);
    layout->addWidget(reset, 0, Qt::AlignLeft);
    layout->addStretch();
}

// Builds the remaining options, the buttons that restore bundled files, and the export and import
// of preferences. The restore and export buttons act when clicked and do not wait for Save.
void OstrelPreferences::buildAdvancedPage()
{
    QWidget* page = addPage(tr("Advanced"), 0xF0C3, tr("Advanced"), "advancedPage");
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    auto* mt = make<QGroupBox>("mtGroupBox", page);
    mt->setTitle(tr("Multithreading"));
    auto* mtLayout = new QVBoxLayout(mt);
    m_importersMT = make<QCheckBox>("importersMTCheckBox", mt);
    m_importersMT->setText(tr("Importers"));
    m_drsMT = make<QCheckBox>("drsMTCheckBox", mt);
    m_drsMT->setText(tr("Data reduction schemes"));
    m_exportersMT = make<QCheckBox>("exportersMTCheckBox", mt);
    m_exportersMT->setText(tr("Exporters"));
    for (QWidget* w : {m_importersMT, m_drsMT, m_exportersMT})
        mtLayout->addWidget(w);
    auto* python = make<QGroupBox>("pythonGroupBox", page);
    python->setTitle(tr("Python"));
    auto* pyLayout = new QVBoxLayout(python);
    m_pythonEnabled = make<QCheckBox>("pythonEnabledCheckBox", python);
    m_pythonEnabled->setText(tr("Enabled"));
    pyLayout->addWidget(m_pythonEnabled);

    auto* extra = make<QGroupBox>("extraOptionsGroupBox", page);
    extra->setTitle(tr("Extra options"));
    auto* extraForm = new QFormLayout(extra);
    auto* minSelLabel = make<QLabel>("minSelDurationLabel", extra);
    minSelLabel->setText(tr("Minimum adjustable selection duration (s):"));
    // This is a free text field, so any input can arrive; saveSettings() parses it and falls back
    // to 1 second when the result is 0.
    m_minSelDuration = make<QLineEdit>("minSelDurationLineEdit", extra);
    m_minSelDuration->setToolTip(
        tr("<html><head/><body><p>This is the minimum selection duration that you can set manually in the Time Series "
           "View.</p><p>You should not set this to a value less than ~ 3 measurement intervals (sweeps).</p><p>Changing "
           "this value will have no effect until you restart ostrel.</p></body></html>"));
    extraForm->addRow(minSelLabel, m_minSelDuration);
    auto* imageLabel = make<QLabel>("maximumImageLengthPixelsLabel", extra);
    imageLabel->setText(tr("Maximum image length (pixels):"));
    imageLabel->setToolTip(
        tr("When creating images, the final pixmap will be scaled to this size in pixels in the longest dimension"));
    m_imageLength = make<QSpinBox>("maximumImageLengthPixelsSpinBox", extra);
    // A stored length outside 1 to 20000 is clamped on loading, so 50000 would show as 20000 and
    // be saved that way.
    m_imageLength->setRange(1, 20000);
    m_imageLength->setSingleStep(100);
    extraForm->addRow(imageLabel, m_imageLength);
    m_convertWtPc = make<QCheckBox>("convertWtPcCheckBox", extra);
    m_convertWtPc->setText(tr("Convert output channels to wt% based on reference material units"));
    m_convertWtPc->setToolTip(tr("Check this to automatically convert output channels from ppm to wt% values if the "
                                 "primary Ref Mat stores the concentration for the element in wt%."));
    extraForm->addRow(m_convertWtPc);
    m_isoConcs = make<QCheckBox>("isoConcsChkBox", extra);
    m_isoConcs->setText(tr("Use isotopic concentrations"));
    m_isoConcs->setToolTip(tr("Check this if you want to calculate concentrations for particular isotopes.  Requires "
                              "reference materials with isotopic concentrations"));
    extraForm->addRow(m_isoConcs);

    auto* restoreGroup = make<QGroupBox>("restoreGroupBox", page);
    restoreGroup->setTitle(tr("Restore default files"));
    auto* restoreLayout = new QVBoxLayout(restoreGroup);
    auto* firstRow = new QHBoxLayout();
    auto* secondRow = new QHBoxLayout();
    // The word in "which" has to be a name from restoreRows() or "all"; any other word would make
    // the button do nothing. The flag puts the button in the second of the two rows.
    struct Button
    {
        const char* name;
        const char* text;
        const char* which;
        bool second;
    };
    const Button buttons[] = {{"restoreRMButton", "Reference materials", "rm", false},
                              {"restorePackagesButton", "Site packages", "packages", false},
                              {"restoreImagingButton", "Imaging inspectors", "imaging", false},
                              {"restoreDBButton", "Database scripts", "db", false},
                              {"restoreAllButton", "All", "all", false},
                              {"restoreDRSButton", "Data reduction schemes", "drs", true},
                              {"restoreUIButton", "User interface plugins", "ui", true}};
    // Collects the group and its buttons as they are made, because tag() takes a list fixed in the
    // source and cannot take one built in a loop.
    QList<QWidget*> restoreWidgets{restoreGroup};
    for (const Button& b : buttons) {
        auto* button = make<QPushButton>(b.name, restoreGroup);
        button->setText(tr(b.text));
        (b.second ? secondRow : firstRow)->addWidget(button);
        const QString which = QString::fromLatin1(b.which);
        // The word is captured by value, since the variable ends with this pass of the loop and
        // the click comes much later.
        connect(button, &QPushButton::clicked, this, [this, which]() { restore(which); });
        if (which == QLatin1String("all"))
            button->setStyleSheet(QStringLiteral("background: green;"));
        restoreWidgets << button;
    }
    secondRow->addStretch();
    restoreLayout->addLayout(firstRow);
    restoreLayout->addLayout(secondRow);

    auto* prefs = make<QGroupBox>("prefsGroupBox", page);
    prefs->setTitle(tr("Preferences"));
    auto* prefsLayout = new QHBoxLayout(prefs);
    auto* exportButton = make<QPushButton>("exportPrefsButton", prefs);
    exportButton->setText(tr("Export all preferences"));
    auto* importButton = make<QPushButton>("importPrefsButton", prefs);
    importButton->setText(tr("Import preferences"));
    prefsLayout->addWidget(exportButton);
    prefsLayout->addWidget(importButton);
    prefsLayout->addStretch();
    connect(exportButton, &QPushButton::clicked, this, [this]() { preferencesfile::exportPreferences(this); });
    connect(importButton, &QPushButton::clicked, this, [this]() { preferencesfile::importPreferences(this); });

    for (QWidget* w : {static_cast<QWidget*>(mt), static_cast<QWidget*>(python), static_cast<QWidget*>(extra),
                       static_cast<QWidget*>(restoreGroup), static_cast<QWidget*>(prefs)})
        layout->addWidget(w);
    layout->addStretch();

    tag("multithreading threading import drs data reduction scheme export", {mt, m_drsMT, m_importersMT, m_exportersMT});
    tag("python plugins", {m_pythonEnabled});
    tag("selections", {minSelLabel});
    // The shortest selection is a baseline matter too: the later keywords of the statistics rows.
    tag("stats statistics calculation baselines", {m_minSelDuration});
    for (QWidget* w : restoreWidgets)
        w->setProperty("metastring", QStringLiteral("restore resources drs plugins imaging db packages rm reference "
                                                    "material file script python ui user interface"));
    tag("import export pref setting", {prefs, exportButton, importButton});
    // The colour-scheme keywords sit on the hidden Python group of this page.
    tag("style color scheme python", {python});
    tag("imaging image length pixels", {m_imageLength, imageLabel});
    tag("iso conc trace element", {m_isoConcs, extra});
}

// Fills the lists whose content does not depend on the stored settings. Nothing is cleared first,
// so a second call would add the entries again; the constructor calls it once.
void OstrelPreferences::fillLists()
{
    QStringList locales;
    // Languages are listed by their enum names, untranslated, because saveSettings() turns the
    // shown text back into a number with the same enum. Where two names share a number, a reload
    // shows the name that valueToKey() returns for it.
    const QMetaEnum languages = QMetaEnum::fromType<QLocale::Language>();
    for (int i = 0; i < languages.keyCount(); ++i)
        locales << QString::fromLatin1(languages.key(i));
    locales.removeDuplicates();
    std::sort(locales.begin(), locales.end());
    m_locale->addItems(locales);
    // The editor colour schemes come with the script editors; until then only the default one exists.
    m_pythonScheme->addItem(QStringLiteral("Default"));
    // The file name is used as it stands: it is appended to ":/themes/" to apply a theme and
    // stored under "Stylesheet". Files with "cb_mods" in their name are kept out of the choice.
    for (const QString& name : QDir(QStringLiteral(":/themes")).entryList(QDir::NoFilter, QDir::Name | QDir::IgnoreCase))
        if (!name.contains(QLatin1String("cb_mods")))
            m_theme->addItem(name);
}

// Runs on each change of the filter text and walks through all pages, ignoring case. With a text,
// only rows with a match stay visible, and the last matching page ends up in front: "python"
// matches Paths, Style and Advanced and shows Advanced. An empty text shows all rows again and
// clears the highlights.
void OstrelPreferences::search(const QString& text)
{
    const QString needle = text.toLower();
    bool matched = false;
    for (int row = 0; row < m_list->count(); ++row) {
        // While a text is entered each row starts hidden, and the first match on its page brings
        // it back.
        m_list->item(row)->setHidden(!text.isEmpty());
        // The loop runs over the list rows, so it relies on row and page numbers being equal and
        // never reaches the blank page, which has no row.
        QWidget* page = m_stack->widget(row);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // A widget without keywords yields an empty string, which cannot contain a non-empty
            // needle, so untagged widgets never match.
            const QString keywords = w->property("metastring").toString().toLower();
            // The mark of the previous search is cleared first; otherwise a widget would stay
            // coloured after the text no longer fits it.
            w->setProperty("filtered", false);
            if (!text.isEmpty() && keywords.contains(needle)) {
                m_list->item(row)->setHidden(false);
                // The page is set directly as well as through the list. After a search without a
                // match the stack shows the blank page while the list still has its old current
                // row; selecting that same row again emits no signal, so the list alone would not
                // bring the page back.
                m_stack->setCurrentIndex(row);
                m_list->setCurrentRow(row);
                w->setProperty("filtered", true);
                matched = true;
            }
            // A style sheet does not notice a changed dynamic property by itself. Taking the
            // widget out of the style and putting it back makes the "filtered" rules apply.
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
    }
    if (matched || text.isEmpty()) {
        m_overlay->hide();
    } else {
        // The geometry is copied on showing, and raise() puts the overlay above the stack, whose
        // area it covers. The filter field stays reachable beside it.
        m_overlay->setGeometry(m_stack->geometry());
        m_overlay->raise();
        m_overlay->show();
        m_stack->setCurrentWidget(m_blankPage);
    }
}

void OstrelPreferences::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the overlay on the stack when the window changes size while the message is showing. It
    // runs for a hidden overlay too, which does no harm.
    m_overlay->setGeometry(m_stack->geometry());
}

// Puts the stored values, or their defaults, into the widgets. It runs at the end of the
// constructor and again after restoreDefaults(). The lists are filled the first time only, as a
// repeat would double their entries. The check boxes of the Warnings page are not touched here.
void OstrelPreferences::loadSettings()
{
    QSettings s;
    // The window's first load selects the stored language without asking; a later load (after
    // restoring defaults) that changes it asks like a choice of the user.
    const bool firstLoad = !m_listsFilled;
    if (!m_listsFilled) {
        m_listsFilled = true;
        // Filling the list selects its first entry: that is no choice of the user.
        m_loading = true;
        m_language->addItem(QStringLiteral("English"));
        m_language->addItems(OvTranslator().translationsMap().keys());
        // These two lists are suggestions: being editable, they accept a format of the user's own.
        // For that reason the stored format is set further down with setEditText(), which also
        // works for texts that are not in the list.
        for (QComboBox* box : {m_agilentFormat, m_xSeriesFormat}) {
            box->addItems(catalogue::dateFormats());
            box->setEditable(true);
            box->setToolTip(dateFormatToolTip());
        }
        m_agilentTimeline->addItems({QStringLiteral("Use 'Acquired' Time"), QStringLiteral("Use 'Printed' Time"),
                                     QStringLiteral("Use 'XML' Time")});
        m_agilentTimeline->setToolTip(
            QStringLiteral("Set which time line to use in Agilent files, if the correct XML file cannot be found."));
        m_agilentXmlField->addItems({QStringLiteral("Use Sample Name Field"), QStringLiteral("Use Comment Field")});
        m_agilentXmlField->setToolTip(QStringLiteral("Set which field in the Sample Info.xml file to label files/samples."));
        m_peOptions->addItems({QStringLiteral("NetCDF File timestamp"), QStringLiteral("Experiment Start timestamp")});
        m_peOptions->setToolTip(QStringLiteral("Set which field in the NetCDF file to use for the start time"));
        // Each entry carries the number of its method as item data. Loading and saving go by that
        // number, so neither the order nor the wording of the entries matters.
        for (QComboBox* box : {m_baselineStats, m_normalStats, m_defaultBaselineStats, m_defaultNormalStats})
            for (const auto& method : catalogue::statsMethods())
                box->addItem(method.first, method.second);
        const QMetaEnum splines = QMetaEnum::fromType<Interpolator::InterpolatorType>();
        // The loop starts at 1, so the first interpolator type of the enum is not offered.
        for (QComboBox* box : {m_baselineSpline, m_rmSpline})
            for (int i = 1; i < splines.keyCount(); ++i)
                box->addItem(QString::fromLatin1(splines.key(i)), splines.value(i));
    }
    // Raised again for the first selection of the stored language and lowered right after, so that
    // from then on a choice by the user reaches languageChosen().
    m_loading = firstLoad;
    selectText(m_language, s.value(QStringLiteral("Language"), QStringLiteral("English")).toString());
    m_loading = false;
    const QMetaEnum languages = QMetaEnum::fromType<QLocale::Language>();
    // The setting holds the number of the language and the list shows its enum name. A number
    // without a name gives an empty text, which selectText() does not find, and the selection
    // stays as it was.
    selectText(m_locale, QString::fromLatin1(languages.valueToKey(s.value(QStringLiteral("ImportLocale"), 31).toInt())));
    m_agilentFormat->setEditText(s.value(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy hh mm ss")).toString());
    m_xSeriesFormat->setEditText(s.value(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss")).toString());
    selectText(m_agilentTimeline, s.value(QStringLiteral("agilentTimeLineOption"), QStringLiteral("Use 'Acquired' Time")).toString());
    selectText(m_agilentXmlField, s.value(QStringLiteral("agilentXMLLabelField"), QStringLiteral("Use Sample Name Field")).toString());
    selectText(m_peOptions, s.value(QStringLiteral("PETimeStampOption"), QStringLiteral("NetCDF File timestamp")).toString());
    // Without an open session there is nothing to show, and saveSettings() then skips these two
    // lists as well. A method that is not in the list gives index -1, which means no current item.
    if (DataManager* data = Session().data()) {
        m_baselineStats->setCurrentIndex(m_baselineStats->findData(int(data->baselineStatsMethod())));
        m_normalStats->setCurrentIndex(m_normalStats->findData(int(data->normalStatsMethod())));
    }
    m_defaultBaselineStats->setCurrentIndex(m_defaultBaselineStats->findData(s.value(QStringLiteral("Stats/BaselineDefault"), 0).toInt()));
    m_defaultNormalStats->setCurrentIndex(m_defaultNormalStats->findData(s.value(QStringLiteral("Stats/NormalDefault"), 2).toInt()));
    m_baselineSpline->setCurrentIndex(m_baselineSpline->findData(s.value(QStringLiteral("Splines/BaselineDefault"), 23).toInt()));
    m_rmSpline->setCurrentIndex(m_rmSpline->findData(s.value(QStringLiteral("Splines/ReferenceMaterialDefault"), 23).toInt()));
    selectText(m_discMode, s.value(QStringLiteral("Splines/Discontinuities/Mode"), QStringLiteral("None")).toString());
    m_timeGap->setValue(s.value(QStringLiteral("Splines/Discontinuities/Gap"), 60).toInt());
    // Done by hand because the selection above was made by code, and textActivated does not fire
    // for that.
    m_timeGap->setVisible(m_discMode->currentText().contains(QLatin1String("time")));
    // A default counts only when the key is absent from the settings. A path that was stored empty
    // stays empty.
    const QMap<QString, QString> pathDefaults = {
        {QStringLiteral("ImportersPath"), catalogue::defaultFolder(QStringLiteral("/Importers"))},
        {QStringLiteral("DataReductionSchemesPath"), catalogue::defaultFolder(QStringLiteral("/DRS"))},
        {QStringLiteral("QAQCModulesPath"), catalogue::defaultFolder(QStringLiteral("/QAQC"))},
        {QStringLiteral("PythonPath"), catalogue::defaultPythonPath()},
        {QStringLiteral("UIPluginsPath"), catalogue::defaultFolder(QStringLiteral("/UI"))},
        {QStringLiteral("ReferenceMaterialPath"), catalogue::defaultFolder(QStringLiteral("/ReferenceMaterials"))}};
    for (auto it = m_paths.constBegin(); it != m_paths.constEnd(); ++it)
        it.value()->setText(s.value(QStringLiteral("Paths/") + it.key(), pathDefaults.value(it.key())).toString());
    m_importersMT->setChecked(s.value(QStringLiteral("Multithreading/Importers"), false).toBool());
    m_drsMT->setChecked(s.value(QStringLiteral("Multithreading/DRS"), false).toBool());
    m_exportersMT->setChecked(s.value(QStringLiteral("Multithreading/Exporters"), false).toBool());
    m_pythonEnabled->setChecked(s.value(QStringLiteral("PythonEnabled"), false).toBool());
    m_o3Drs->setChecked(s.value(QStringLiteral("ostrel3importer/drs"), false).toBool());
    m_o3NonInputs->setChecked(s.value(QStringLiteral("ostrel3importer/noninputs"), false).toBool());
    m_minSelDuration->setText(s.value(QStringLiteral("MinimumAdjustableSelectionDuration_s"), 1.0).toString());
    m_isoConcs->setChecked(s.value(QStringLiteral("UseIsotopicConcentrations"), false).toBool());
    m_convertWtPc->setChecked(s.value(QStringLiteral("ConvertPPMtoWtPCOutputChannels"), false).toBool());
    m_imageLength->setValue(s.value(QStringLiteral("Imaging/ImageLongLength"), 1500).toInt());
    m_sessionRM->setChecked(s.value(QStringLiteral("ImportSessionRMData"), true).toBool());
    // The font goes onto the button itself, from where saveSettings() takes it. The default is the
    // system's fixed-width font.
    m_pythonFont->setFont(
        s.value(QStringLiteral("PythonEditor/Font"), QFontDatabase::systemFont(QFontDatabase::FixedFont)).value<QFont>());
    selectText(m_pythonScheme, s.value(QStringLiteral("PythonEditor/ColorScheme"), QStringLiteral("Default")).toString());
    selectText(m_theme, s.value(QStringLiteral("Stylesheet"), QStringLiteral("dark.css")).toString());
    m_colorblind->setChecked(s.value(QStringLiteral("UseColorblindStyleMods"), false).toBool());
    m_icpTofChannels->setText(channelsText(s.value(QStringLiteral("icpTOF/Channels")).toStringList()));
    m_vitesseChannels->setText(channelsText(s.value(QStringLiteral("Vitesse/Channels")).toStringList()));
    m_vitesseSubtracted->setChecked(s.value(QStringLiteral("Vitesse/BackgroundSubtracted"), false).toBool());
    // The setting is in seconds and the box in milliseconds, so a stored 0.05 shows as 50.00 msec.
    m_logDuration->setValue(s.value(QStringLiteral("MinimumLaserLogOnDuration"), 0.0).toDouble() * 1000.0);
    m_eventsToKeep->setCurrentIndex(s.value(QStringLiteral("LogEventsToKeep"), 0).toInt());
    m_icpTofFormat->setCurrentIndex(s.value(QStringLiteral("icpTOF/ConvertToCPS"), true).toBool() ? 0 : 1);
}

// Writes the widgets to the settings and passes on what the running session has to know at once:
// the reference material folder and the two statistics methods. It is called by the Save button
// just before the window closes.
void OstrelPreferences::saveSettings()
{
    QSettings s;
    s.setValue(QStringLiteral("Language"), m_language->currentText());
    const QMetaEnum languages = QMetaEnum::fromType<QLocale::Language>();
    // The enum name goes back to its number, the reverse of the lookup in loadSettings().
    s.setValue(QStringLiteral("ImportLocale"), languages.keyToValue(m_locale->currentText().toLocal8Bit().constData()));
    s.setValue(QStringLiteral("agilentDateFormat"), m_agilentFormat->currentText());
    s.setValue(QStringLiteral("agilentXMLLabelField"), m_agilentXmlField->currentText());
    s.setValue(QStringLiteral("agilentTimeLineOption"), m_agilentTimeline->currentText());
    s.setValue(QStringLiteral("xSeriesDateFormat"), m_xSeriesFormat->currentText());
    s.setValue(QStringLiteral("PETimeStampOption"), m_peOptions->currentText());
    s.setValue(QStringLiteral("ImportSessionRMData"), m_sessionRM->isChecked());
    s.setValue(QStringLiteral("MinimumLaserLogOnDuration"), m_logDuration->value() / 1000.0);
    s.setValue(QStringLiteral("LogEventsToKeep"), m_eventsToKeep->currentIndex());
    s.setValue(QStringLiteral("icpTOF/ConvertToCPS"), m_icpTofFormat->currentIndex() == 0);
    // The reference material folder is left out here on purpose of the check below, which needs
    // the old stored path for its comparison.
    for (const char* key : {"ImportersPath", "DataReductionSchemesPath", "QAQCModulesPath", "PythonPath", "UIPluginsPath"})
        s.setValue(QStringLiteral("Paths/") + QLatin1String(key), m_paths.value(QString::fromLatin1(key))->text());
    const QString rmFolder = m_paths.value(QStringLiteral("ReferenceMaterialPath"))->text();
    // The manager is told about the folder only when it differs from the stored one. If no path
    // was ever stored, the old value reads as empty, so the first save with the default path also
    // counts as a change.
    if (rmFolder != s.value(QStringLiteral("Paths/ReferenceMaterialPath")).toString()) {
        s.setValue(QStringLiteral("Paths/ReferenceMaterialPath"), rmFolder);
        if (ReferenceMaterialManager* rms = Session().RMs())
            rms->changeRMFolder(rmFolder);
    }
    if (DataManager* data = Session().data()) {
        // A list without a current item leaves the session's method as it is.
        const QVariant baseline = m_baselineStats->currentData();
        // The setter is called for a real change only, so saving other options leaves the
        // session's statistics method untouched.
        if (baseline.isValid() && baseline.toInt() != int(data->baselineStatsMethod()))
            data->setBaselineStatsMethod(TimeSeriesData::StatsMethod(baseline.toInt()));
        const QVariant normal = m_normalStats->currentData();
        if (normal.isValid() && normal.toInt() != int(data->normalStatsMethod()))
            data->setNormalStatsMethod(TimeSeriesData::StatsMethod(normal.toInt()));
    }
    // A list without a current item keeps the stored value.
    auto storeData = [&s](const char* key, QComboBox* box) {
        if (box->currentIndex() >= 0)
            s.setValue(QString::fromLatin1(key), box->currentData().toInt());
    };
    storeData("Stats/BaselineDefault", m_defaultBaselineStats);
    storeData("Stats/NormalDefault", m_defaultNormalStats);
    storeData("Splines/BaselineDefault", m_baselineSpline);
    storeData("Splines/ReferenceMaterialDefault", m_rmSpline);
    s.setValue(QStringLiteral("Splines/Discontinuities/Mode"), m_discMode->currentText());
    s.setValue(QStringLiteral("Splines/Discontinuities/Gap"), m_timeGap->value());
    s.setValue(QStringLiteral("Multithreading/Importers"), m_importersMT->isChecked());
    s.setValue(QStringLiteral("Multithreading/DRS"), m_drsMT->isChecked());
    s.setValue(QStringLiteral("Multithreading/Exporters"), m_exportersMT->isChecked());
    s.setValue(QStringLiteral("PythonEnabled"), m_pythonEnabled->isChecked());
    for (const auto& row : m_warningRows) {
        const QString key = QStringLiteral("ostrelwarnings/") + row.first;
        // resetAllWarnings() deletes these keys while the check boxes stay on the page. Writing a
        // row whose key is gone would bring the warning back, so it is skipped.
        if (s.contains(key))
            s.setValue(key, row.second->isChecked());
    }
    s.setValue(QStringLiteral("ostrel3importer/drs"), m_o3Drs->isChecked());
    s.setValue(QStringLiteral("ostrel3importer/noninputs"), m_o3NonInputs->isChecked());
    const double minSel = m_minSelDuration->text().toDouble();
    if (minSel == 0.0) {
        OvLog().error(QStringLiteral("The minimum adjustable selection duration was set to a value that could not be "
                                     "interpretted as a number. Reset to 1 s. You can fix this in ostrel's Preferences"),
                      QDateTime::currentDateTime());
        s.setValue(QStringLiteral("MinimumAdjustableSelectionDuration_s"), 1.0);
    } else {
        s.setValue(QStringLiteral("MinimumAdjustableSelectionDuration_s"), minSel);
    }
    s.setValue(QStringLiteral("UseIsotopicConcentrations"), m_isoConcs->isChecked());
    s.setValue(QStringLiteral("ConvertPPMtoWtPCOutputChannels"), m_convertWtPc->isChecked());
    s.setValue(QStringLiteral("Imaging/ImageLongLength"), m_imageLength->value());
    s.setValue(QStringLiteral("PythonEditor/Font"), m_pythonFont->font());
    s.setValue(QStringLiteral("PythonEditor/ColorScheme"), m_pythonScheme->currentText());
    // The message appears when the theme differs from the stored one, so it has to come before the
    // new name is written. The box blocks until it is answered, and the save then goes on.
    if (m_theme->currentText() != s.value(QStringLiteral("Stylesheet"), QStringLiteral("dark.css")).toString()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("ostrel"),
                        tr("The newly selected style will not fully take effect until ostrel is restarted."),
                        QMessageBox::Ok, this);
        CommonUI::putInFront(&box);
        box.setObjectName(QStringLiteral("styleRestartBox"));
        box.exec();
        s.setValue(QStringLiteral("Stylesheet"), m_theme->currentText());
    }
    s.setValue(QStringLiteral("UseColorblindStyleMods"), m_colorblind->isChecked());
    s.setValue(QStringLiteral("Vitesse/BackgroundSubtracted"), m_vitesseSubtracted->isChecked());
    // Sent after the last write, so that receivers find the complete set of new values. QSettings
    // objects of one process share their changes at once, without a sync.
    emit Session().settingsChanged();
}

// The defaults go into the settings first and are then read back into the widgets, so they are
// stored without a click on Save. The question to the user is asked by the caller.
void OstrelPreferences::restoreDefaults()
{
    catalogue::writeRestoredDefaults();
    loadSettings();
}

// Switches the interface language after asking. Calls during the guarded part of loading, with an
// empty name, or with the language already in use end without a question.
void OstrelPreferences::languageChosen(const QString& name)
{
    if (m_loading || name.isEmpty() || name == OvTranslator().currentTranslationName())
        return;
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("Change Language?"),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    CommonUI::putInFront(&box);
    box.setObjectName(QStringLiteral("changeLanguageBox"));
    box.setInformativeText(QStringLiteral("Are you sure you want to change Language to ") + name + QStringLiteral("?"));
    box.setDefaultButton(QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Yes) {
        // The old translator has to be removed before setTranslator(), since currentTranslator()
        // is read again afterwards to get the one to install. English needs none, so it is skipped
        // at both ends. Qt reports each removal and installation as a LanguageChange event, which
        // leads to retranslate().
        if (OvTranslator().currentTranslationName() != QLatin1String("English") && OvTranslator().currentTranslator())
            QCoreApplication::removeTranslator(OvTranslator().currentTranslator());
        OvTranslator().setTranslator(name);
        if (name != QLatin1String("English") && OvTranslator().currentTranslator())
            QCoreApplication::installTranslator(OvTranslator().currentTranslator());
        QSettings().setValue(QStringLiteral("Language"), name);
    } else {
        // Going back to the stored language changes the list and so calls this slot again. The
        // flag stops that second call; without it the user could be asked once more right after
        // declining.
        m_loading = true;
        selectText(m_language, QSettings().value(QStringLiteral("Language"), QStringLiteral("English")).toString());
        m_loading = false;
    }
}

// Copies the sets that fit the word of the clicked button: "drs" takes one row, "all" takes each
// row in turn. The destination comes from the settings and not from the Paths page, so a path
// typed there counts only after saving. A path never stored is empty, and copyResourceFiles() then
// logs that and copies nothing.
void OstrelPreferences::restore(const QString& which)
{
    const QSettings settings;
    for (const RestoreRow& row : restoreRows()) {
        if (which == QLatin1String("all") || which == QLatin1String(row.name))
            copyResourceFiles(QString::fromLatin1(row.folder), settings.value(QString::fromLatin1(row.key)).toString(),
                              row.patterns);
    }
}

void OstrelPreferences::resetAllWarnings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("ostrelwarnings"));
    // Within a group, an empty key stands for everything in that group, so this clears the
    // warnings and nothing else. The call depends on beginGroup(): outside a group the same line
    // would delete all settings.
    settings.remove(QString());
    settings.endGroup();
    OvLog().information(tr("Reset all warnings"));
}

// Lets the user pick a folder for one row of the Paths page. The result lands in the text field
// and is stored by saveSettings(), so Cancel still discards it.
void OstrelPreferences::setPathLocation(QLineEdit* lineEdit, bool append)
{
    const QString current = lineEdit->text();
    // The dialog starts in the present folder when that exists, else in the home folder. A list of
    // several folders joined by ";" is normally no folder itself, so it starts at home too.
    const QString start = QFileInfo(current).isDir() ? current : QDir::homePath();
    const QString chosen = frontdialogs::getExistingDirectory(this, tr("Open Directory"), QDir(start).absolutePath(),
                                                             QFileDialog::ShowDirsOnly);
    // An empty answer means the dialog was cancelled, and the field keeps its text.
    if (chosen.isEmpty())
        return;
    // When appending, "/a" and a chosen "/b" give "/a;/b"; otherwise the chosen folder replaces
    // the text.
    lineEdit->setText(append ? current + QLatin1Char(';') + chosen : chosen);
}

// Opens the folder of one row in the system's file browser. It uses the text in the field, saved
// or not, and reports a folder that does not exist or cannot be shown.
void OstrelPreferences::goToPathLocation(QLineEdit* lineEdit)
{
    QString path = lineEdit->text();
    if (path.contains(QLatin1Char(';'))) {
        const QStringList parts = path.split(QLatin1Char(';'));
        // One folder has to be picked from a list. The first is the fallback, and a part
        // containing "site-packages" takes precedence: "/a;/b/site-packages" opens the second.
        // With several such parts the last one is used.
        path = parts.first();
        for (const QString& part : parts)
            if (part.contains(QLatin1String("site-packages")))
                path = part;
    }
    if (!QFileInfo(path).isDir()) {
        frontdialogs::information(this, QString(), tr("The selected folder doesn't exist."));
        return;
    }
    if (!desktop::openUrl(QUrl::fromLocalFile(path)))
        frontdialogs::information(this, QString(), tr("Couldn't show the selected path."));
}

// Renews the texts outside the pages: window title, heading, filter field and page rows. The texts
// on the pages are set while these are built, so they follow the language when the window is next
// created.
void OstrelPreferences::retranslate()
{
    setWindowTitle(tr("Preferences"));
    m_titleLabel->setText(tr("Preferences"));
    m_filter->setPlaceholderText(tr("Filter..."));
    m_filter->setToolTip(tr("Search for a setting..."));
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setText(tr(m_list->item(row)->data(Qt::UserRole).toString().toUtf8().constData()));
}

void OstrelPreferences::changeEvent(QEvent* event)
{
    // Qt sends many other kinds of change here, some of them while the constructor is still
    // running, for example for the window title. The check on the type keeps retranslate() from
    // using widgets that do not exist yet.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void OstrelPreferences::closeEvent(QCloseEvent* event)
{
    // Every way of closing ends here, so the object is gone afterwards and a pointer to it must
    // not be kept. deleteLater() waits for the event loop, which lets the button slot that called
    // close() finish first.
    deleteLater();
    QWidget::closeEvent(event);
}
