/*
 * Builds the settings page of a U-Pb reduction scheme in code and ties its fields to the scheme's
 * named settings. The constructor first loads the saved fit records into the scheme, then build()
 * creates the widgets, and bindFields() finds them again by object name, fills them from the
 * stored settings and connects them so that edits are written back. Those object names are
 * therefore the contract between the two steps, and their order cannot be swapped. Choices such as
 * the mask method also show or hide the rows that depend on them. addTemplateRows() extends the
 * finished page with two crop fields that write to the fit records as well as to the settings.
 */
#include "upbsettingswidget.h"

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "helpers/settingreader.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaEnum>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The box has no parent here; the form row it is added to takes it over. The name must match the
// one bindFields() looks up.
QComboBox* comboBox(const QString& name)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->setMinimumWidth(150);
    return combo;
}

// One group box of fixed width, centred in its row.
QGroupBox* centredGroup(QVBoxLayout* page, const QString& name, const QString& title, int topMargin,
                        QFormLayout** form)
{
    // The row gets its parent from page->addLayout() below. The form goes back through the out
    // parameter because the return value is the group, which the mask section needs in order to
    // make it checkable.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, topMargin, 0, 0);
    auto* group = new QGroupBox(title);
    group->setObjectName(name);
    group->setFixedWidth(400);
    *form = new QFormLayout(group);
    (*form)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    (*form)->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addStretch();
    row->addWidget(group);
    row->addStretch();
    page->addLayout(row);
    return group;
}

} // namespace

// The scheme must not be null, as its fit records are written to right here. Later handlers go
// through m_scheme and test it first.
UPbSettingsWidget::UPbSettingsWidget(UPbGeochronology* scheme) : m_scheme(scheme)
{
    qDebug() << "UPbSettingsWidget for" << scheme << "application thread" << qApp->thread() << "current thread"
             << QThread::currentThread();
    setObjectName(QStringLiteral("UPbSettingsWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(774, 822);

    // Saved fits of an earlier run come back with the page (a scheme that holds none holds the
    // records it was made with).
    const QMetaEnum ratios = QMetaEnum::fromType<UPbGeochronology::FitRatio>();
    // The enum key doubles as the setting name under which a ratio's fit is saved, so renaming an
    // enumerator loses sight of its saved fit. The number comes from value(i), not from i, since
    // enumerators need not count up from zero. Indexing fitRecords creates a missing entry, so
    // afterwards there is a record for each ratio, which the crop handler in addTemplateRows()
    // relies on when it loops over them.
    for (int i = 0; i < ratios.keyCount(); ++i) {
        const QString key = QString::fromLatin1(ratios.key(i));
        const auto ratio = UPbGeochronology::FitRatio(ratios.value(i));
        scheme->fitRecords[ratio].fromMap(shownSetting(key).toMap(),
                                          QMetaEnum::fromType<UPbGeochronology::FitFunction>());
    }
    if (qApp) moveToThread(qApp->thread());
    build();
    // Must follow build(): the fields are looked up by object name and do not exist before it.
    bindFields();
    bindReview();
}

// Hands out the scheme as its base type. The handlers here test m_scheme for null before use, and
// a caller has to do the same with this result.
DataReductionScheme* UPbSettingsWidget::editedScheme() const
{
    return m_scheme.data();
}

// Creates the widgets and their layout. Apart from the U isotope choices, the values and choices
// of the start page are left to bindFields().
void UPbSettingsWidget::build()
{
    auto* layout = new QVBoxLayout(this);
    m_ratioLabel = new QLabel(QStringLiteral("TextLabel"));
    m_ratioLabel->setObjectName(QStringLiteral("ratioLabel"));
    QFont big = m_ratioLabel->font();
    big.setPointSize(24);
    m_ratioLabel->setFont(big);
    m_ratioLabel->setMargin(3);
    m_ratioLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_ratioLabel);

    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    m_stack->setProperty("ratio", 0);
    auto* startPage = new QWidget;
    startPage->setObjectName(QStringLiteral("startPage"));
    auto* fitPage = new QWidget;
    fitPage->setObjectName(QStringLiteral("fitPage"));
    auto* summaryPage = new QWidget;
    summaryPage->setObjectName(QStringLiteral("summaryPage"));
    // The order of adding fixes the page numbers: 0 is the start page, 1 the fit page, 2 the
    // summary. startOver() depends on the start page being 0.
    m_stack->addWidget(startPage);
    m_stack->addWidget(fitPage);
    m_stack->addWidget(summaryPage);
    m_fitPage = fitPage;
    buildFitPage(fitPage, {"groupBox", "formLayout", nullptr}, fitPage->palette().color(QPalette::Window));
    buildSummaryPage(summaryPage, summaryPage->palette().color(QPalette::Window));
    // The stretch factor gives spare height to the pages, while the label and the buttons keep
    // their own.
    layout->addWidget(m_stack, 1);

    auto* buttons = new QHBoxLayout;
    m_startButton = new QPushButton(tr("Start over"));
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_backButton = new QPushButton(tr("Back"));
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_continueButton = new QPushButton(tr("Continue"));
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_continueButton);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* page = new QVBoxLayout(startPage);
    QFormLayout* form = nullptr;

    // Each centredGroup() call points form at the new group's layout, so the rows of a group must
    // be added before the next call.
    centredGroup(page, QStringLiteral("groupBox_3"), tr("Basics"), 0, &form);
    form->addRow(label(QStringLiteral("indexChannelLabel"), tr("Index channel")),
                 comboBox(QStringLiteral("indexChannelComboBox")));
    form->addRow(label(QStringLiteral("referenceMaterialLabel"), tr("Reference material")),
                 comboBox(QStringLiteral("referenceMaterialComboBox")));
    form->addRow(label(QStringLiteral("label_5"), tr("Default fit type")), comboBox(QStringLiteral("defaultFitComboBox")));
    // Added without a label, so it spans both columns. It stays hidden until bindFields() finds
    // that the stored fit type was refused.
    auto* fitWarning = new QLabel();
    fitWarning->setObjectName(QStringLiteral("defaultFitWarningLabel"));
    fitWarning->setWordWrap(true);
    fitWarning->setStyleSheet(QStringLiteral("color: #b00020;"));
    fitWarning->hide();
    form->addRow(fitWarning);

    centredGroup(page, QStringLiteral("groupBox_2"), tr("Beam Seconds"), 10, &form);
    form->addRow(label(QStringLiteral("beamSecondsMethodLabel"), tr("Beam seconds method")),
                 comboBox(QStringLiteral("beamSecondsMethodComboBox")));
    auto* sensitivity = spinBox(QStringLiteral("beamSecondsSensitivityDoubleSpinBox"), -10000000, 100000000, 6, 1);
    sensitivity->setMinimumWidth(150);
    form->addRow(label(QStringLiteral("beamSecondsSensitivityLabel"), tr("Beam seconds sensitivity")), sensitivity);
    form->addRow(label(QStringLiteral("beamSecondsMaxLabel"), tr("Maximum beam seconds")),
                 spinBox(QStringLiteral("beamSecondsMaxSpinBox"), 0, 1000, 2, 1));

    QGroupBox* mask = centredGroup(page, QStringLiteral("maskGroupBox"), tr("Mask"), 10, &form);
    // The check box in the title is itself the MaskResults setting. Qt disables the fields inside
    // while it is unchecked.
    mask->setCheckable(true);
    form->addRow(label(QStringLiteral("label_4"), tr("Mask method")), comboBox(QStringLiteral("maskMethodComboBox")));
    form->addRow(label(QStringLiteral("maskChannelLabel"), tr("Mask channel")),
                 comboBox(QStringLiteral("maskChannelComboBox")));
    auto* threshold = spinBox(QStringLiteral("maskThresholdDoubleSpinBox"), -10000000, 100000000, 6, 1);
    threshold->setMinimumWidth(150);
    form->addRow(label(QStringLiteral("maskThresholdLabel"), tr("Mask threshold")), threshold);
    auto* trim = spinBox(QStringLiteral("maskTrimDoubleSpinBox"), -100000, 100000, 2, 1);
    trim->setMinimumWidth(150);
    form->addRow(label(QStringLiteral("maskTrimLabel"), tr("Mask trim (s)")), trim);

    // This form is kept in a member because addTemplateRows() appends to it later.
    centredGroup(page, QStringLiteral("otherGroupBox"), tr("Other Parameters"), 10, &m_otherForm);
    auto* uRatio = spinBox(QStringLiteral("URatioDoubleSpinBox"), 0, 400, 4, 1);
    // The decay constants are shown times 1e9 with eight decimals, so that an edit keeps their digits
    // (λ238 1.55125e-10, λ232 4.9475e-11).
    uRatio->setMinimumWidth(150);
    m_otherForm->addRow(label(QStringLiteral("URatioLabel"), QStringLiteral("<sup>238</sup>U/<sup>235</sup>U")), uRatio);
    // λ238 = 1.55125e-10 appears as 0.15512500. At the two decimals a QDoubleSpinBox has by
    // default it would be rounded to 0.16, that is 1.6e-10. One step of 0.000001 changes the
    // constant by 1e-15.
    m_otherForm->addRow(label(QStringLiteral("label_3"), QStringLiteral("λ<sub>238</sub> x 1e9")),
                        spinBox(QStringLiteral("l238SpinBox"), 0, 100, 8, 0.000001));
    m_otherForm->addRow(label(QStringLiteral("label_6"), QStringLiteral("λ<sub>235</sub> x 1e9")),
                        spinBox(QStringLiteral("l235SpinBox"), 0, 99.99, 8, 0.000001));
    m_otherForm->addRow(label(QStringLiteral("label_7"), QStringLiteral("λ<sub>232</sub> x 1e9")),
                        spinBox(QStringLiteral("l232SpinBox"), 0, 99.99, 8, 0.000001));
    auto* uMode = comboBox(QStringLiteral("uIsotopeSelectionComboBox"));
    uMode->setMinimumWidth(0);
    // Filled here, before bindFields() connects the box. Adding items to an empty combo box makes
    // the first one current and signals a text change, which would overwrite the stored mode if
    // the handler were already attached.
    uMode->addItems(choicesOf(QStringLiteral("UIsotopeMode")));
    m_otherForm->addRow(label(QStringLiteral("uIsotopeSelectionLabel"), tr("U isotope selection")), uMode);
    m_otherForm->addRow(label(QStringLiteral("uIsotopeCutoffLabel"), tr("U isotope cutoff")),
                        spinBox(QStringLiteral("uIsotopeCutoffDoubleSpinBox"), 0, 100000000, 5, 1));
    page->addStretch(1);

    m_ratioLabel->hide();
    m_startButton->hide();
    m_backButton->hide();
    m_continueButton->hide();
    m_stack->setCurrentIndex(0);
    connect(m_startButton, &QPushButton::clicked, this, &UPbSettingsWidget::startOver);
}

// Returns to the start page from any stage and puts the buttons and the label back as build() left
// them.
void UPbSettingsWidget::startOver()
{
    m_stack->setCurrentIndex(0);
    m_startButton->hide();
    m_backButton->hide();
    m_continueButton->hide();
    m_ratioLabel->hide();
    // Only a run that waits for the review is ended here; a running stage ends by itself.
    if (!m_waitingForReview) return;
    // Cleared before the signal goes out: a directly connected slot runs inside the emit and must
    // not find the run still waiting. It also keeps a second click from ending the same run twice.
    m_waitingForReview = false;
    if (m_scheme) emit m_scheme->finished();
}

// The order of connecting and filling matters for each field. Where the handler is connected
// first, a change caused by loading the value runs it too, which also sets the visibility of
// dependent rows. Where the value is set first, showing it does not write to the setting.
void UPbSettingsWidget::bindFields()
{
    DataManager* data = Session().data();

    QComboBox* index = combo("indexChannelComboBox");
    connect(index, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        store(QStringLiteral("IndexChannel"), text);
        qDebug() << "Changing index Channel : " << text;
    });
    refillComboBox(index, inputChannels(), shownSetting(QStringLiteral("IndexChannel")).toString());
    // The first fill takes the stored channel; later refreshes start from what the box holds. With
    // the box as context object, the connection ends when the box is destroyed.
    connect(data, &DataManager::dataChanged, index, [index] { followChoices(index, inputChannels()); });

    QComboBox* rm = combo("referenceMaterialComboBox");
    storeText(rm, QStringLiteral("ReferenceMaterial"));
    QStringList rmNames;
    for (ReferenceMaterial* material : Session().RMs()->referenceMaterials())
        rmNames << material->property(QStringLiteral("Name")).toString();
    // QString's < compares character codes, so capitals come before small letters: "Z1" is listed
    // ahead of "a1".
    std::sort(rmNames.begin(), rmNames.end());
    refillComboBox(rm, rmNames, shownSetting(QStringLiteral("ReferenceMaterial")).toString());
    connect(Session().RMs(), &ReferenceMaterialManager::referenceMaterialsChanged, rm,
            [rm] { followChoices(rm, Session().RMs()->referenceMaterialNames()); });

    QComboBox* beamMethod = combo("beamSecondsMethodComboBox");
    connect(beamMethod, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        store(QStringLiteral("BeamSecondsMethod"), text);
        // The match is exact and case-sensitive, so these words must stay equal to the declared
        // choices or the sensitivity row remains hidden.
        showRow(find("beamSecondsSensitivityLabel"), find("beamSecondsSensitivityDoubleSpinBox"),
                text == QLatin1String("Jump threshold") || text == QLatin1String("Cutoff threshold"));
    });
    refillComboBox(beamMethod, choicesOf(QStringLiteral("BeamSecondsMethod")),
                   shownSetting(QStringLiteral("BeamSecondsMethod")).toString());

    QDoubleSpinBox* sensitivity = spin("beamSecondsSensitivityDoubleSpinBox");
    // The limits come before the value, because setValue() clamps to whatever range the box has at
    // that moment.
    limitToDeclaredRange(sensitivity, QStringLiteral("BeamSecondsSensitivity"));
    storeValue(sensitivity, QStringLiteral("BeamSecondsSensitivity"));
    sensitivity->setValue(shownSetting(QStringLiteral("BeamSecondsSensitivity")).toDouble());

    QDoubleSpinBox* beamMax = spin("beamSecondsMaxSpinBox");
    limitToDeclaredRange(beamMax, QStringLiteral("BeamSecondsMaximum"));
    // Set before storeValue() connects the box, so a value rounded to two decimals for display is
    // not written back.
    beamMax->setValue(shownSetting(QStringLiteral("BeamSecondsMaximum")).toDouble());
    storeValue(beamMax, QStringLiteral("BeamSecondsMaximum"));

    auto* mask = findChild<QGroupBox*>(QStringLiteral("maskGroupBox"));
    connect(mask, &QGroupBox::toggled, this, [this](bool on) { store(QStringLiteral("MaskResults"), on); });
    // A fresh checkable group is checked: the stored state is written even when it does not change.
    const bool maskResults = shownSetting(QStringLiteral("MaskResults")).toBool();
    // toggled is sent only on a real change, and the group starts checked. Stored true: the first
    // call writes false, the second writes true. Stored false: the first call does nothing, the
    // second writes false. Either way the last write is the stored state, which had to be read
    // beforehand because the first call can overwrite it.
    mask->setChecked(!maskResults);
    mask->setChecked(maskResults);

    QComboBox* maskMethod = combo("maskMethodComboBox");
    connect(maskMethod, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        store(QStringLiteral("MaskMethod"), text);
        // Channel and threshold matter to the cutoff method alone; the trim row stays visible for
        // the other methods too.
        const bool cutoff = text == QLatin1String("Cutoff");
        showRow(find("maskChannelLabel"), find("maskChannelComboBox"), cutoff);
        showRow(find("maskThresholdLabel"), find("maskThresholdDoubleSpinBox"), cutoff);
    });
    refillComboBox(maskMethod, choicesOf(QStringLiteral("MaskMethod")),
                   shownSetting(QStringLiteral("MaskMethod")).toString());

    QComboBox* maskChannel = combo("maskChannelComboBox");
    storeText(maskChannel, QStringLiteral("MaskChannel"));
    refillComboBox(maskChannel, inputChannels(), shownSetting(QStringLiteral("MaskChannel")).toString());
    connect(data, &DataManager::dataChanged, maskChannel,
            [maskChannel] { followChoices(maskChannel, inputChannels()); });

    QDoubleSpinBox* threshold = spin("maskThresholdDoubleSpinBox");
    limitToDeclaredRange(threshold, QStringLiteral("MaskCutoff"));
    storeValue(threshold, QStringLiteral("MaskCutoff"));
    threshold->setValue(shownSetting(QStringLiteral("MaskCutoff")).toDouble());
    QDoubleSpinBox* trim = spin("maskTrimDoubleSpinBox");
    limitToDeclaredRange(trim, QStringLiteral("MaskTrim"));
    storeValue(trim, QStringLiteral("MaskTrim"));
    trim->setValue(shownSetting(QStringLiteral("MaskTrim")).toDouble());

    // A fit type the declaration refuses is shown as the default, Exponential, and said so here and
    // in the log.
    QComboBox* fit = combo("defaultFitComboBox");
    storeText(fit, QStringLiteral("DefaultFitType"));
    QString fitRefusal;
    // fitRefusal stays empty when the stored type is accepted; otherwise it holds the reason, and
    // fitText is the default shown instead.
    const QString fitText = shownSetting(QStringLiteral("DefaultFitType"), &fitRefusal).toString();
    auto* fitWarning = findChild<QLabel*>(QStringLiteral("defaultFitWarningLabel"));
    if (fitWarning) {
        fitWarning->setText(
            fitRefusal.isEmpty()
                ? QString()
                : tr("The stored default fit type cannot be used: %1 is shown.").arg(fitText));
        fitWarning->setToolTip(fitRefusal);
        fitWarning->setVisible(!fitRefusal.isEmpty());
        // A choice from the list is a known type: the warning has done its work.
        connect(fit, QOverload<int>::of(&QComboBox::activated), fitWarning, [fitWarning] { fitWarning->hide(); });
    }
    // Filling after the warning is connected is harmless to it: activated is sent when the user
    // picks an item, not when code changes the box. Picking the item already shown also sends it,
    // so confirming the default hides the warning.
    refillComboBox(fit, choicesOf(QStringLiteral("DefaultFitType")), fitText);

    QDoubleSpinBox* uRatio = spin("URatioDoubleSpinBox");
    limitToDeclaredRange(uRatio, QStringLiteral("238U/235U"));
    storeValue(uRatio, QStringLiteral("238U/235U"));
    uRatio->setValue(shownSetting(QStringLiteral("238U/235U")).toDouble());

    for (const auto& [name, key] : {std::pair<const char*, const char*>{"l238SpinBox", "l238"},
                                    {"l235SpinBox", "l235"}, {"l232SpinBox", "l232"}}) {
        QDoubleSpinBox* box = spin(name);
        limitToDeclaredRange(box, QString::fromLatin1(key), 1e9);
        // The factor 1e9 has to be the same for the range, the value and the storing, or the
        // setting would be off by powers of ten. Connecting last keeps the stored constant free of
        // rounding from the scaling until the user edits it.
        box->setValue(shownSetting(QString::fromLatin1(key)).toDouble() * 1e9);
        storeValue(box, QString::fromLatin1(key), 1e9);
    }

    QComboBox* uMode = combo("uIsotopeSelectionComboBox");
    connect(uMode, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        store(QStringLiteral("UIsotopeMode"), text);
        showRow(find("uIsotopeCutoffLabel"), find("uIsotopeCutoffDoubleSpinBox"), text.contains(QLatin1String("when")));
    });
    // An earlier word ("U238") shows as the choice it stands for and stays stored until a choice is made.
    const QString modeText = shownSetting(QStringLiteral("UIsotopeMode")).toString();
    const int mode = uMode->findText(modeText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Without a match the index is -1, and the box keeps the first choice it got in build() while
    // the setting stays as it is.
    if (mode >= 0) uMode->setCurrentIndex(mode);

    QDoubleSpinBox* cutoff = spin("uIsotopeCutoffDoubleSpinBox");
    limitToDeclaredRange(cutoff, QStringLiteral("UIsotopeCutoff"));
    storeValue(cutoff, QStringLiteral("UIsotopeCutoff"));
    cutoff->setValue(shownSetting(QStringLiteral("UIsotopeCutoff")).toDouble());
    // Needed besides the handler: if the mode is the first choice, or has no match, the index does
    // not change, no signal is sent and the row's visibility would never be set.
    showRow(find("uIsotopeCutoffLabel"), cutoff, modeText.contains(QLatin1String("when")));
}

// Needs the form and the index channel box made by build(). Each call appends the rows again, so
// call it once per page.
void UPbSettingsWidget::addTemplateRows()
{
    // The key names the setting and also the line edit; start selects which end of the fit the row
    // trims.
    struct Crop
    {
        const char* text;
        const char* key;
        bool start;
    };
    for (const Crop& crop :
         {Crop{"Fit start crop", "FitStartCrop", true}, Crop{"Fit end crop", "FitEndCrop", false}}) {
        const QString key = QString::fromLatin1(crop.key);
        // The text is set before the handler is connected, so showing the stored crop neither
        // writes it back nor touches the records.
        auto* edit = new QLineEdit(SettingReader::shown(shownSetting(key)));
        edit->setObjectName(key);
        m_otherForm->addRow(tr(crop.text), edit);
        // Copied out because the lambda outlives the list that crop refers to.
        const bool start = crop.start;
        connect(edit, &QLineEdit::textChanged, this, [this, edit, key, start](const QString& text) {
            if (!m_scheme) return;
            // Read as the template's file would give it; a text the declaration refuses is kept as
            // typed, so that the template names it, and the records keep their crops.
            const SettingDeclarations declarations = m_scheme->settingDeclarations();
            QString refusal;
            const QVariant value = declarations.find(key)
                                       ? SettingDeclared::fromText(*declarations.find(key), text, &refusal)
                                       : QVariant();
            edit->setToolTip(refusal);
            edit->setStyleSheet(refusal.isEmpty() ? QString() : QStringLiteral("color: #b00020;"));
            // A refused text is stored raw and marked red with the reason as tooltip. An
            // undeclared key also ends here, but with an empty refusal, so it is stored raw
            // without the mark.
            if (!value.isValid()) {
                store(key, text);
                return;
            }
            // One crop applies to the records of all ratios and replaces any trims they held
            // individually. The handler runs on each keystroke: typing 12 sets the trim to 1 and
            // then to 12.
            for (FitRecord& record : m_scheme->fitRecords)
                (start ? record.startTrim : record.endTrim) = value.toDouble();
            // Stores the converted value rather than the text, so the setting keeps its declared
            // type.
            store(key, value);
        });
    }
    QComboBox* index = findChild<QComboBox*>(QStringLiteral("indexChannelComboBox"));
    // Allows a channel name that is not among the present inputs. Typing changes the current text,
    // so the IndexChannel handler stores the name as it grows, letter by letter.
    index->setEditable(true);
}
