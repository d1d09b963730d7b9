// The start page of the common-Pb U-Pb scheme's settings widget, its binding to the settings map and
// the page flow between stage one, the fit pages and stage two.

#include "ucpbsettingswidget.h"

#include "kronviaucompbine.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "kronvialogging.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the settings widget in code, ties the start page to the settings map and leads the user
// from stage one over the fit pages to stage two. The pages are built first and bound afterwards,
// because the binding finds the controls by their object names. The stack's index selects the page
// and its "ratio" property the ratio being fitted. Two flags guard the flow: m_waitingForFits
// marks a run that stands between its stages, and m_stageRunning blocks the buttons' actions while
// a stage started here works. The scheme's signals move the pages on and unlock the controls.
QComboBox* comboBox(const QString& name, int minimumWidth = 0)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    if (minimumWidth > 0) combo->setMinimumWidth(minimumWidth);
    return combo;
}

// One group box 400 pixels wide between two expanding spacers.
QFormLayout* centredGroup(QVBoxLayout* page, const QString& rowName, const QString& name,
                          const QString& title, int topMargin, bool centredForm, QGroupBox** box = nullptr)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(rowName);
    row->setContentsMargins(0, topMargin, 0, 0);
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    group->setFixedWidth(400);
    // Making the form with the group as its parent installs it there, which is why
    // form->parentWidget() later returns the group box.
    auto* form = new QFormLayout(group);
    if (centredForm) {
        // Without these two calls the platform's style decides whether fields stretch and where
        // the form sits. The group that passes false keeps those defaults.
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(group);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    page->addLayout(row);
    // Only a caller that needs the group itself, as the checkable mask group does, passes a
    // pointer for it. The others work with the form alone.
    if (box) *box = group;
    return form;
}

} // namespace

// The scheme must not be null here, since its records and signals are used without a check. Later
// calls do test m_scheme, because the scheme can be destroyed before the widget.
UCPbSettingsWidget::UCPbSettingsWidget(KronviaUComPbine* scheme) : m_scheme(scheme)
{
    // Fits stored with the settings come back with the widget (a scheme that holds none holds the
    // records it was made with).
    for (int r = 0; r <= 2; ++r)
        scheme->fitRecords[KronviaUComPbine::UPbRatio(r)].fromMap(
            shownSetting(KronviaUComPbine::ratioKey(r)).toMap());
    setObjectName(QStringLiteral("UCPbSettingsWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(775, 1075);
    // The widget is moved while it has no children yet, so the children made below belong to the
    // application's thread from the start. The call changes nothing when the widget already lives
    // there.
    if (qApp) moveToThread(qApp->thread());

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_ratioLabel = new QLabel(QStringLiteral("TextLabel"));
    m_ratioLabel->setObjectName(QStringLiteral("ratioLabel"));
    m_ratioLabel->setAlignment(Qt::AlignCenter);
    m_ratioLabel->setStyleSheet(QStringLiteral("font: 24pt \".SF NS Text\";\npadding: 3px;"));
    layout->addWidget(m_ratioLabel);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    // The ratio is kept apart from the page index: index 1 with ratio 2 is the fit page showing
    // 208Pb/232Th, while index 2 is the summary whatever the ratio. Continue and Back read this
    // property to decide where to go.
    m_stack->setProperty("ratio", 0);
    m_startPage = new QWidget;
    m_startPage->setObjectName(QStringLiteral("startPage"));
    m_fitPage = new QWidget;
    m_fitPage->setObjectName(QStringLiteral("fitPage"));
    auto* summaryPage = new QWidget;
    summaryPage->setObjectName(QStringLiteral("summaryPage"));
    // The order of these calls gives the indices used by number elsewhere: 0 for the start page, 1
    // for the fit page and 2 for the summary.
    m_stack->addWidget(m_startPage);
    m_stack->addWidget(m_fitPage);
    m_stack->addWidget(summaryPage);
    layout->addWidget(m_stack, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    m_startButton = new QPushButton(tr("Start over"));
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_backButton = new QPushButton(tr("Back"));
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_continueButton = new QPushButton(tr("Continue"));
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_continueButton);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(buttons);

    buildStartPage(m_startPage);
    buildFitPage(m_fitPage, {"groupBox_5", "formLayout_8", "verticalLayout_3"}, palette().color(QPalette::Window));
    buildSummaryPage(summaryPage, palette().color(QPalette::Window));

    m_startButton->setIcon(CUI().icon(0xF044));
    m_backButton->setIcon(CUI().icon(0xF060));
    m_continueButton->setIcon(CUI().icon(0xF061));
    // The title and the three buttons have no use before stage one is done. They appear when
    // stage1Complete arrives.
    m_ratioLabel->hide();
    m_startButton->hide();
    m_backButton->hide();
    m_continueButton->hide();
    m_stack->setCurrentIndex(0);

    // The plot and the equation list are connected here, so this has to follow the building of the
    // pages.
    bindFitPage();
    connect(
        scheme, &KronviaUComPbine::stage1Complete, this,
        [this] {
            qCDebug(lcKronvia) << "Stage 1 complete slot...";
            // From here until stage two starts or the user starts over, the run counts as
            // unfinished. startOver relies on this flag to announce the end of such a run.
            m_waitingForFits = true;
            m_stageRunning = false;
            setStageControlsEnabled(true);
            // The property is set before the page is filled, because the page's callbacks ask
            // currentRatio() which record they edit. A new run therefore begins at ratio 0 even if
            // the last one ended at 2.
            m_stack->setProperty("ratio", 0);
            m_stack->setCurrentIndex(1);
            setupDHFCPage(0);
            m_startButton->show();
            m_backButton->show();
            m_continueButton->show();
            m_ratioLabel->show();
        },
        Qt::QueuedConnection);
    // The connection type is left to Qt: the slot runs at once when the signal comes from the
    // widget's own thread and is queued when it comes from another. The summary is then drawn from
    // the records as they are after stage two.
    connect(scheme, &KronviaUComPbine::stage2Complete, this, [this] {
        setupSummaryPage();
        m_startButton->show();
    });
    // A run started elsewhere (the scheme page) on the pool reads the settings this page edits:
    // the start page waits while it reports progress.
    connect(
        scheme, &DataReductionScheme::progress, this,
        [this] {
            // The queued signal can be delivered after the run has ended. Asking isRunning() at
            // delivery keeps a late progress report from locking the start page again after
            // finished() has unlocked it.
            if (m_scheme && m_scheme->isRunning()) m_startPage->setEnabled(false);
        },
        Qt::QueuedConnection);
    // A stage started here ends with the scheme's finished(), from whichever thread ran it.
    connect(
        scheme, &DataReductionScheme::finished, this,
        [this] {
            // A run that was not started from these pages locked at most the start page, so only
            // that is unlocked. The finished() sent by startOver takes this path too.
            if (!m_stageRunning) {
                m_startPage->setEnabled(true);
                return;
            }
            m_stageRunning = false;
            setStageControlsEnabled(true);
        },
        Qt::QueuedConnection);
    connect(m_startButton, &QPushButton::clicked, this, &UCPbSettingsWidget::startOver);
    connect(m_continueButton, &QPushButton::clicked, this, &UCPbSettingsWidget::continueClicked);
    connect(m_backButton, &QPushButton::clicked, this, &UCPbSettingsWidget::backClicked);
    connect(m_stack, &QStackedWidget::currentChanged, this, [this](int i) {
        qCDebug(lcKronvia) << "QStackedWidget index = " << i << "and the requested ratio is"
                           << m_stack->property("ratio");
    });

    bindStartPage();
}

// The scheme can outlive this widget's plot and would be left with a dangling pointer. The
// comparison spares a graph that another widget has registered since.
UCPbSettingsWidget::~UCPbSettingsWidget()
{
    // The scheme's fit graph belongs to this widget's plot.
    if (m_scheme && m_scheme->fitGraph == m_fitGraph) m_scheme->fitGraph = nullptr;
}

// The ratio whose record the fit controls edit. An unset property reads as 0, and the clamp keeps
// the cast to UPbRatio within the fitted ratios, so 5 would give 2.
int UCPbSettingsWidget::currentRatio() const
{
    return std::clamp(m_stack->property("ratio").toInt(), 0, 2);
}

DataReductionScheme* UCPbSettingsWidget::editedScheme() const
{
    return m_scheme.data();
}

// Creates the controls without reading a setting or connecting a signal. The object names are the
// only link to bindStartPage, so a renamed control has to be renamed there as well, including the
// spelling of "referenceMateriralComboBox".
void UCPbSettingsWidget::buildStartPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->setObjectName(QStringLiteral("verticalLayout_2"));

    QFormLayout* form = centredGroup(v, QStringLiteral("horizontalLayout_5"), QStringLiteral("groupBox_3"),
                                     tr("Basics"), 0, true);
    form->addRow(label(QStringLiteral("indexChannelLabel"), tr("Index channel")),
                 comboBox(QStringLiteral("indexChannelComboBox"), 150));
    form->addRow(label(QStringLiteral("referenceMateriralLabel"), tr("Reference materiral")),
                 comboBox(QStringLiteral("referenceMateriralComboBox"), 150));

    form = centredGroup(v, QStringLiteral("horizontalLayout_6"), QStringLiteral("groupBox_2"),
                        tr("Beam Seconds"), 10, true);
    form->addRow(label(QStringLiteral("beamSecondsMethodLabel"), tr("Beam seconds method")),
                 comboBox(QStringLiteral("beamSecondsMethodComboBox"), 150));
    // The limits given here hold only until bindStartPage calls limitToDeclaredRange for the box,
    // which happens before the stored value is loaded.
    auto* sensitivity =
        spinBox(QStringLiteral("beamSecondsSensitivityDoubleSpinBox"), -10000000, 100000000, 6);
    sensitivity->setMinimumWidth(150);
    form->addRow(label(QStringLiteral("beamSecondsSensitivityLabel"), tr("Beam seconds sensitivity")),
                 sensitivity);
    auto* beamMax = new QDoubleSpinBox;
    beamMax->setObjectName(QStringLiteral("beamSecondsMaxSpinBox"));
    form->addRow(label(QStringLiteral("label_12"), tr("Maximum beam seconds")), beamMax);

    QGroupBox* mask = nullptr;
    form = centredGroup(v, QStringLiteral("horizontalLayout_7"), QStringLiteral("maskGroupBox"), tr("Mask"),
                        10, true, &mask);
    // The group's own check box stands for the "MaskResults" setting, so there is no separate
    // control for it on the form.
    mask->setCheckable(true);
    form->addRow(label(QStringLiteral("maskMethodLabel"), tr("Mask method")),
                 comboBox(QStringLiteral("maskMethodComboBox"), 150));
    form->addRow(label(QStringLiteral("maskChannelLabel"), tr("Mask channel")),
                 comboBox(QStringLiteral("maskChannelComboBox"), 150));
    auto* threshold = spinBox(QStringLiteral("maskThresholdDoubleSpinBox"), -10000000, 100000000, 6);
    threshold->setMinimumWidth(150);
    form->addRow(label(QStringLiteral("maskThresholdLabel"), tr("Mask threshold")), threshold);
    auto* trim = spinBox(QStringLiteral("maskTrimDoubleSpinBox"), -100000, 100000, 2);
    trim->setMinimumWidth(150);
    form->addRow(label(QStringLiteral("maskTrimLabel"), tr("Mask trim (s)")), trim);

    form = centredGroup(v, QStringLiteral("horizontalLayout_8"), QStringLiteral("groupBox_4"),
                        tr("Kronvia UComPbine"), 10, false);
    form->addRow(label(QStringLiteral("defaultFitTypeLabel"), tr("Default fit type")),
                 comboBox(QStringLiteral("defaultFitComboBox")));
    form->addRow(label(QStringLiteral("label_8"), tr("Common Pb correction")),
                 comboBox(QStringLiteral("commonPbMethodComboBox")));
    auto* note = new QLabel;
    note->setObjectName(QStringLiteral("commonPbNoteLabel"));
    note->setWordWrap(true);
    form->addRow(note);
    auto* composition = comboBox(QStringLiteral("commonPbCompositionComboBox"));
    // This list is filled here, before a handler is connected. Adding the first item to an empty
    // combo box changes its current text, which a connected handler would store over the saved
    // choice.
    composition->addItems(choicesOf(QStringLiteral("CommonPbCompositionText")));
    form->addRow(label(QStringLiteral("label_9"), tr("Common Pb composition")), composition);
    form->addRow(label(QStringLiteral("pbPbReferenceMaterialLabel"), tr("²⁰⁷Pb/²⁰⁶Pb reference")),
                 comboBox(QStringLiteral("pbPbReferenceComboBox")));
    // The factor multiplies the 207Pb count rate: 0 or less is refused, and five decimals let a
    // mass-bias factor near 1 be entered as measured.
    auto* factor = spinBox(QStringLiteral("pbPbRefValueDoubleSpinBox"), 0.00001, 100, 5, 0.001);
    factor->setValue(1.0);
    form->addRow(label(QStringLiteral("pbPbReferenceValueLabel"), tr("²⁰⁷Pb/²⁰⁶Pb reference value")), factor);
    auto* uMode = comboBox(QStringLiteral("uIsotopeSelectionComboBox"));
    // Filled before its handler is connected, for the same reason as the composition list.
    uMode->addItems(choicesOf(QStringLiteral("UIsotopeMode")));
    form->addRow(label(QStringLiteral("uIsotopeSelectionLabel"), tr("U isotope selection")), uMode);
    form->addRow(label(QStringLiteral("uIsotopeCutoffLabel"), tr("U isotope cutoff")),
                 spinBox(QStringLiteral("uIsotopeCutoffDoubleSpinBox"), 0, 100000000, 5));
    form->addRow(label(QStringLiteral("referenceMaterialForErrorPropagationLabel"),
                       tr("Group for Pb/Pb error propagation")),
                 comboBox(QStringLiteral("rmForErrorProComboBox")));
    auto* useMean = new QCheckBox;
    useMean->setObjectName(QStringLiteral("useMeanCheckBox"));
    form->addRow(label(QStringLiteral("label_10"), tr("Use selection mean")), useMean);
    // The lists of this group size to a short text, so that their labels keep their width in the
    // group's 400 pixels.
    for (QComboBox* combo : form->parentWidget()->findChildren<QComboBox*>()) {
        // The width hint now follows the minimum contents length of 12 characters instead of the
        // longest entry, so a long reference-material name does not widen the column.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(12);
    }

    form = centredGroup(v, QStringLiteral("horizontalLayout_9"), QStringLiteral("groupBox"),
                        tr("Other Parameters"), 10, true);
    auto* uRatio = spinBox(QStringLiteral("URatioDoubleSpinBox"), 0, 400, 4);
    uRatio->setMinimumWidth(150);
    form->addRow(label(QStringLiteral("URatioLabel"), QStringLiteral("<sup>238</sup>U/<sup>235</sup>U")),
                 uRatio);
    form->addRow(label(QStringLiteral("label_3"), QStringLiteral("λ<sub>238</sub> x 1e9")),
                 spinBox(QStringLiteral("l238SpinBox"), 0, 100, 5, 0.000001));
    form->addRow(label(QStringLiteral("label_6"), QStringLiteral("λ<sub>235</sub> x 1e9")),
                 spinBox(QStringLiteral("l235SpinBox"), 0, 99.99, 5, 0.000001));
    form->addRow(label(QStringLiteral("label_7"), QStringLiteral("λ<sub>232</sub> x 1e9")),
                 spinBox(QStringLiteral("l232SpinBox"), 0, 99.99, 5, 0.000001));
    v->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// Fills the controls from the settings and connects them to write their changes back. Where a
// control is loaded before it is connected, loading writes nothing. Where the handler comes first,
// a load that changes the text also runs it, and so adjusts the rows that depend on the choice.
void UCPbSettingsWidget::bindStartPage()
{
    DataManager* data = Session().data();
    ReferenceMaterialManager* rms = Session().RMs();

    QComboBox* index = combo("indexChannelComboBox");
    refillComboBox(index, inputChannels(), QString());
    // The combo box is not editable, so a stored name that is missing from its list leaves the
    // current entry as it is.
    index->setCurrentText(shownSetting(QStringLiteral("IndexChannel")).toString());
    // The combo box is the context object of the connection, so the connection ends with it and
    // the captured pointer is not used after its destruction.
    connect(data, &DataManager::dataChanged, index,
            [index] { followChoices(index, inputChannels()); });
    storeText(index, QStringLiteral("IndexChannel"));

    QComboBox* rm = combo("referenceMateriralComboBox");
    refillComboBox(rm, rms->referenceMaterialNames(), QString());
    rm->setCurrentText(shownSetting(QStringLiteral("ReferenceMaterial")).toString());
    connect(rms, &ReferenceMaterialManager::referenceMaterialsChanged, rm,
            [rm] { followChoices(rm, Session().RMs()->referenceMaterialNames()); });
    storeText(rm, QStringLiteral("ReferenceMaterial"));

    QComboBox* beamMethod = combo("beamSecondsMethodComboBox");
    beamMethod->addItems(choicesOf(QStringLiteral("BeamSecondsMethod")));
    // Connected before the stored method is loaded, so that a load which changes the text also
    // sets the sensitivity row. The row is hidden for methods whose name contains "log".
    connect(beamMethod, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        store(QStringLiteral("BeamSecondsMethod"), text);
        showRow(find("beamSecondsSensitivityLabel"), find("beamSecondsSensitivityDoubleSpinBox"),
                 !text.contains(QLatin1String("log")));
    });
    beamMethod->setCurrentText(shownSetting(QStringLiteral("BeamSecondsMethod")).toString());

    for (const auto& [name, key] : {std::pair<const char*, const char*>{"beamSecondsSensitivityDoubleSpinBox",
                                                                        "BeamSecondsSensitivity"},
                                    {"beamSecondsMaxSpinBox", "BeamSecondsMaximum"}}) {
        QDoubleSpinBox* box = spin(name);
        // The range comes before the value, which would otherwise be clamped to the old limits.
        // The box is connected last, so that a value rounded on loading is not taken for an edit.
        limitToDeclaredRange(box, QString::fromLatin1(key));
        box->setValue(shownSetting(QString::fromLatin1(key)).toDouble());
        storeValue(box, QString::fromLatin1(key));
    }

    auto* mask = findChild<QGroupBox*>(QStringLiteral("maskGroupBox"));
    QComboBox* maskMethod = combo("maskMethodComboBox");
    // One rule for the mask rows, run by both the check box and the method list. Switched off, all
    // four rows disappear. Switched on, method and trim show, while channel and threshold show
    // only for a method whose name does not contain "log".
    auto maskRule = [this, mask, maskMethod] {
        const bool on = mask->isChecked();
        const bool log = maskMethod->currentText().contains(QLatin1String("log"));
        showRow(find("maskMethodLabel"), maskMethod, on);
        showRow(find("maskTrimLabel"), find("maskTrimDoubleSpinBox"), on);
        showRow(find("maskChannelLabel"), find("maskChannelComboBox"), on && !log);
        showRow(find("maskThresholdLabel"), find("maskThresholdDoubleSpinBox"), on && !log);
    };
    connect(mask, &QGroupBox::toggled, this, [this, maskRule](bool on) {
        store(QStringLiteral("MaskResults"), on);
        maskRule();
    });
    // A checkable group box starts out checked, so a stored false toggles it here and the handler
    // hides the rows.
    mask->setChecked(shownSetting(QStringLiteral("MaskResults")).toBool());
    maskMethod->addItems(choicesOf(QStringLiteral("MaskMethod")));
    connect(maskMethod, &QComboBox::currentTextChanged, this, [this, maskRule](const QString& text) {
        store(QStringLiteral("MaskMethod"), text);
        maskRule();
    });
    maskMethod->setCurrentText(shownSetting(QStringLiteral("MaskMethod")).toString());

    QComboBox* maskChannel = combo("maskChannelComboBox");
    refillComboBox(maskChannel, inputChannels(), QString());
    maskChannel->setCurrentText(shownSetting(QStringLiteral("MaskChannel")).toString());
    connect(data, &DataManager::dataChanged, maskChannel,
            [maskChannel] { followChoices(maskChannel, inputChannels()); });
    storeText(maskChannel, QStringLiteral("MaskChannel"));

    for (const auto& [name, key] :
         {std::pair<const char*, const char*>{"maskThresholdDoubleSpinBox", "MaskCutoff"},
          {"maskTrimDoubleSpinBox", "MaskTrim"}}) {
        QDoubleSpinBox* box = spin(name);
        // As with the beam-seconds boxes, the order is range, value, connection.
        limitToDeclaredRange(box, QString::fromLatin1(key));
        box->setValue(shownSetting(QString::fromLatin1(key)).toDouble());
        storeValue(box, QString::fromLatin1(key));
    }

    QComboBox* fit = combo("defaultFitComboBox");
    refillComboBox(fit, choicesOf(QStringLiteral("DefaultFitType")),
                   shownSetting(QStringLiteral("DefaultFitType")).toString());
    storeText(fit, QStringLiteral("DefaultFitType"));

    QDoubleSpinBox* uRatio = spin("URatioDoubleSpinBox");
    limitToDeclaredRange(uRatio, QStringLiteral("238U/235U"));
    uRatio->setValue(shownSetting(QStringLiteral("238U/235U")).toDouble());
    storeValue(uRatio, QStringLiteral("238U/235U"));
    // The decay constants are edited in units of 1e-9, so the same factor has to go to the range,
    // the value and the storing. A setting of 5e-11 shows as 0.05, and an entry of 0.05 is stored
    // as 5e-11.
    for (const auto& [name, key] : {std::pair<const char*, const char*>{"l238SpinBox", "l238"},
                                    {"l235SpinBox", "l235"},
                                    {"l232SpinBox", "l232"}}) {
        QDoubleSpinBox* box = spin(name);
        limitToDeclaredRange(box, QString::fromLatin1(key), 1e9);
        box->setValue(shownSetting(QString::fromLatin1(key)).toDouble() * 1e9);
        storeValue(box, QString::fromLatin1(key), 1e9);
    }

    QComboBox* method = combo("commonPbMethodComboBox");
    method->addItems(choicesOf(QStringLiteral("CommonPbMethod")));
    QWidget* rmErrorLabel = find("referenceMaterialForErrorPropagationLabel");
    QComboBox* rmError = combo("rmForErrorProComboBox");
    showRow(rmErrorLabel, rmError, false);
    method->setCurrentText(shownSetting(QStringLiteral("CommonPbMethod")).toString());
    // The setting is stored before the note is rewritten, because updateCommonPbNote reads the
    // method from the settings and not from the list. The row for the error-propagation group
    // shows for a method whose name contains ²⁰⁷Pb.
    connect(method, &QComboBox::currentTextChanged, this, [this, rmErrorLabel, rmError](const QString& text) {
        store(QStringLiteral("CommonPbMethod"), text);
        showRow(rmErrorLabel, rmError, text.contains(QStringLiteral("²⁰⁷Pb")));
        updateCommonPbNote();
    });
    // Qt calls slots in the order of their connection. storeText was called for this list further
    // up, so the new name is already in the settings when the note reads it.
    connect(rm, &QComboBox::currentTextChanged, this, [this] { updateCommonPbNote(); });
    connect(rms, &ReferenceMaterialManager::referenceMaterialsChanged, this, [this] { updateCommonPbNote(); });
    updateCommonPbNote();

    QComboBox* composition = combo("commonPbCompositionComboBox");
    composition->setCurrentText(shownSetting(QStringLiteral("CommonPbCompositionText")).toString());
    // One choice writes two settings, the text and the flag for the Stacey-Kramers model. They
    // have to be written together, or the flag could contradict the text shown.
    connect(composition, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!m_scheme) return;
        store(QStringLiteral("CommonPbCompositionText"), text);
        store(QStringLiteral("UseStaceyKramers"), text.contains(QLatin1String("Stacey")));
    });

    auto* useMean = findChild<QCheckBox*>(QStringLiteral("useMeanCheckBox"));
    useMean->setChecked(shownSetting(QStringLiteral("UseAverage")).toBool());
    connect(useMean, &QCheckBox::toggled, this, [this](bool on) { store(QStringLiteral("UseAverage"), on); });

    QComboBox* pbpb = combo("pbPbReferenceComboBox");
    QStringList names = Session().RMs()->referenceMaterialNames();
    std::sort(names.begin(), names.end());
    pbpb->addItems(KronviaUComPbine::pbPbReferenceWords() + names);
    // The separator takes index 3, right after the three words "None", "Factor" and "Same", and
    // the sorted material names follow from index 4. Another word in pbPbReferenceWords() would
    // need another position here.
    pbpb->insertSeparator(3);
    QWidget* factorLabel = find("pbPbReferenceValueLabel");
    QDoubleSpinBox* factor = spin("pbPbRefValueDoubleSpinBox");
    connect(pbpb, &QComboBox::currentTextChanged, this, [this, factorLabel, factor](const QString& text) {
        store(QStringLiteral("PbPbReferenceMaterial"), text);
        showRow(factorLabel, factor, text.contains(QLatin1String("Factor")));
    });
    pbpb->setCurrentText(shownSetting(QStringLiteral("PbPbReferenceMaterial")).toString());
    // Set directly as well, because currentTextChanged is not sent when the stored text is already
    // the current one. The row would then keep the visibility it was built with.
    showRow(factorLabel, factor, pbpb->currentText().contains(QLatin1String("Factor")));
    limitToDeclaredRange(factor, QStringLiteral("PbPbReferenceValue"));
    storeValue(factor, QStringLiteral("PbPbReferenceValue"));
    factor->setValue(shownSetting(QStringLiteral("PbPbReferenceValue")).toDouble());

    QComboBox* uMode = combo("uIsotopeSelectionComboBox");
    QWidget* cutoffLabel = find("uIsotopeCutoffLabel");
    QDoubleSpinBox* cutoff = spin("uIsotopeCutoffDoubleSpinBox");
    // The cutoff matters only to the choices whose text contains "when", so its row follows that
    // word. As above, the first state is set directly after the load.
    connect(uMode, &QComboBox::currentTextChanged, this, [this, cutoffLabel, cutoff](const QString& text) {
        store(QStringLiteral("UIsotopeMode"), text);
        showRow(cutoffLabel, cutoff, text.contains(QLatin1String("when")));
    });
    uMode->setCurrentText(shownSetting(QStringLiteral("UIsotopeMode")).toString());
    showRow(cutoffLabel, cutoff,
            shownSetting(QStringLiteral("UIsotopeMode")).toString().contains(QLatin1String("when")));
    limitToDeclaredRange(cutoff, QStringLiteral("UIsotopeCutoff"));
    storeValue(cutoff, QStringLiteral("UIsotopeCutoff"));
    cutoff->setValue(shownSetting(QStringLiteral("UIsotopeCutoff")).toDouble());

    storeText(rmError, QStringLiteral("RMForPbPbErrorProp"));
    rmError->setCurrentText(shownSetting(QStringLiteral("RMForPbPbErrorProp")).toString());
}

// Explains what the chosen common-Pb method does with thorium for the chosen reference material.
// It works from the stored settings, so callers must store a change first. Other methods leave the
// text empty, and the label is then hidden and takes no height.
void UCPbSettingsWidget::updateCommonPbNote()
{
    auto* note = findChild<QLabel*>(QStringLiteral("commonPbNoteLabel"));
    if (!note || !m_scheme) return;
    const QString method = shownSetting(QStringLiteral("CommonPbMethod")).toString();
    const QString rmName = shownSetting(QStringLiteral("ReferenceMaterial")).toString();
    QString text;
    if (method == QStringLiteral("²⁰⁸Pb")) {
        // The run calibrates Th/U on the accepted value where the material holds one.
        bool accepted = false;
        // Either the ratio itself or both concentrations count as an accepted Th/U, so a material
        // with U but no Th does not qualify. A name that cannot be looked up ends in the handler
        // and is treated as having none.
        try {
            const ReferenceMaterial* material = Session().RMs()->referenceMaterial(rmName);
            accepted = material->hasResult(QStringLiteral("232Th/238U")) ||
                       (material->hasResult(QStringLiteral("U")) && material->hasResult(QStringLiteral("Th")));
        } catch (const std::exception&) {
            accepted = false;
        }
        text = accepted ? tr("Th/U count-rate ratios are calibrated on the accepted ²³²Th/²³⁸U of %1.").arg(rmName)
                        : tr("%1 has no accepted Th/U: the Th/U count-rate ratio is taken as the atomic one.")
                              .arg(rmName.isEmpty() ? tr("The reference material") : rmName);
    } else if (method == QStringLiteral("²⁰⁸Pb (no Th)")) {
        text = tr("All ²⁰⁸Pb of the reference material is taken as common (no thorium): no ²⁰⁸Pb/²³²Th is made.");
    }
    note->setText(text);
    // The form does not grow a wrapped label by itself: it asks for the height of its text at the
    // group's width (400 pixels less the margins).
    note->setMinimumHeight(text.isEmpty() ? 0 : note->heightForWidth(std::max(note->width(), 370)));
    note->setVisible(!text.isEmpty());
}

// The summary page and the title are left out on purpose of the lock: they hold nothing a stage
// reads, and the summary can be looked at while stage two works.
void UCPbSettingsWidget::setStageControlsEnabled(bool enabled)
{
    // A stage running on another thread reads the fit records and settings these pages edit.
    m_startPage->setEnabled(enabled);
    m_fitPage->setEnabled(enabled);
    m_startButton->setEnabled(enabled);
    m_backButton->setEnabled(enabled);
    m_continueButton->setEnabled(enabled);
}

// Returns to the start page, but not while a stage started here is running. The ratio property is
// left alone, since the next stage1Complete sets it to 0.
void UCPbSettingsWidget::startOver()
{
    if (m_stageRunning) return;
    m_stack->setCurrentIndex(0);
    m_startButton->hide();
    m_backButton->hide();
    m_continueButton->hide();
    m_ratioLabel->hide();
    // A run that waits for its fits ends here, once.
    if (!m_waitingForFits) return;
    // Cleared before the signal, because directly connected slots run inside the emit and may come
    // back here. A second click then finds no waiting run and sends nothing.
    m_waitingForFits = false;
    if (m_scheme) emit m_scheme->finished();
}

void UCPbSettingsWidget::startStageTwo()
{
    if (!m_scheme) return;
    // From here the run is ended by stage two itself, so startOver must no longer send finished()
    // for it.
    m_waitingForFits = false;
    // The callback holds its own guarded pointer instead of the widget's, so it depends on
    // neither: it checks the scheme when it is called and does nothing if the scheme is gone.
    QPointer<KronviaUComPbine> scheme = m_scheme;
    startFollowingStage(m_scheme, [scheme] {
        if (scheme) scheme->continueAfterDownholeFit();
    });
    // The summary is shown at once from the fits as they stand. stage2Complete draws it again when
    // the results are ready.
    setupSummaryPage();
}

// Steps through ratios 0, 1 and 2 and then starts stage two. The property is changed before each
// page is set up, so that edits go to the record on display.
void UCPbSettingsWidget::continueClicked()
{
    if (m_stageRunning) return;
    const int r = m_stack->property("ratio").toInt();
    if (r == 0) {
        m_stack->setProperty("ratio", 1);
        setupDHFCPage(1);
    } else if (r == 1) {
        // Without 208Pb/232Th there is no third fit to look at, so ratio 1 is the last and leads
        // straight to stage two.
        if (m_scheme && m_scheme->calculate208232) {
            m_stack->setProperty("ratio", 2);
            setupDHFCPage(2);
        } else {
            startStageTwo();
        }
    } else {
        startStageTwo();
    }
}

void UCPbSettingsWidget::backClicked()
{
    if (m_stageRunning) return;
    const int r = m_stack->property("ratio").toInt();
    const bool onSummary = m_stack->currentIndex() == 2;
    if (r <= 0) {
        m_stack->setProperty("ratio", 0);
        setupDHFCPage(0);
        // This has to come after setupDHFCPage, which switches the stack to the fit page itself.
        m_stack->setCurrentIndex(0);
    } else if (r == 1) {
        m_stack->setProperty("ratio", 0);
        setupDHFCPage(0);
    } else if (onSummary) {
        // The property is still 2 here, so the last fit page only has to be set up again. That
        // also brings back the Continue button, which the summary hid.
        setupDHFCPage(2);
    } else {
        m_stack->setProperty("ratio", 1);
        setupDHFCPage(1);
    }
}
