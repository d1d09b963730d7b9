#include "baselinesubtract.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "widgets/comborefill.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kSchemeName = QStringLiteral("Baseline Subtract");

OstrelPlugin::PluginMetaData schemeMetaData()
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::DRS, kSchemeName, QStringLiteral("Basic baseline subtraction"),
                                        QStringLiteral("1.0"), QStringLiteral("The Ostrel developers"),
                                        QStringLiteral("support@ostrel-software.org"), QString(), QString(),
                                        QString(), true, false, true);
}

QString trForm(const char* text)
{
    return QCoreApplication::translate("BaselineSubtractSettingsWidget", text);
}

// A row of the form: the group box of fixed width between two expanding spacers, so it stays centred.
QHBoxLayout* centredRow(const char* name, QWidget* box, int topMargin)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(QLatin1String(name));
    row->setContentsMargins(row->contentsMargins().left(), topMargin, row->contentsMargins().right(),
                            row->contentsMargins().bottom());
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(box);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    box->setMinimumWidth(400);
    box->setMaximumWidth(400);
    return row;
}

QFormLayout* formIn(QGroupBox* box, const char* name)
{
    auto* form = new QFormLayout(box);
    form->setObjectName(QLatin1String(name));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setFormAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return form;
}

template <typename W>
W* field(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    w->setMinimumWidth(150);
    return w;
}


// The session's input channels, which the channel lists offer.
QStringList inputChannels(DataManager* data)
{
    return data->channelList(TimeSeriesData::tsInput, QString());
}
} // namespace

BaselineSubtract::BaselineSubtract() : DataReductionScheme(kSchemeName), PluginInterface(schemeMetaData())
{
    setProperty("task_title", kSchemeName);
    // As made the map holds the trim as a whole number, as it always has; the declarations read it
    // as a number of seconds.
    m_settings.insert(QStringLiteral("MaskTrim"), 0);
    declareSettings({indexChannelDeclaration(OstrelTotalBeamName)});
    declareSettings(maskDeclarations(true, QStringLiteral("Cutoff"), OstrelTotalBeamName, 1000.0, 0.0));
}

QObject* BaselineSubtract::create()
{
    return OstrelPlugin::newInstance<BaselineSubtract>();
}

QWidget* BaselineSubtract::buildSettingsWidget()
{
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("BaselineSubtractSettingsWidget"));
    w->setWindowTitle(trForm("Form"));
    w->resize(928, 715);
    if (QCoreApplication::instance() && w->thread() != QCoreApplication::instance()->thread())
        w->moveToThread(QCoreApplication::instance()->thread());

    auto* outer = new QVBoxLayout(w);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    auto* rows = new QVBoxLayout;
    rows->setObjectName(QStringLiteral("verticalLayout"));
    outer->addLayout(rows);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* basics = new QGroupBox(trForm("Basics"), w);
    basics->setObjectName(QStringLiteral("groupBox_3"));
    rows->addLayout(centredRow("horizontalLayout_5", basics, 0));
    QFormLayout* basicsForm = formIn(basics, "formLayout_7");
    auto* indexLabel = new QLabel(trForm("Index channel"), basics);
    indexLabel->setObjectName(QStringLiteral("indexChannelLabel"));
    auto* indexChannel = field(new QComboBox(basics), "indexChannelComboBox");
    basicsForm->insertRow(0, indexLabel, indexChannel);

    auto* maskBox = new QGroupBox(trForm("Mask"), w);
    maskBox->setObjectName(QStringLiteral("maskGroupBox"));
    maskBox->setCheckable(true);
    rows->addLayout(centredRow("horizontalLayout_7", maskBox, 10));
    QFormLayout* maskForm = formIn(maskBox, "formLayout_4");
    const auto label = [maskBox](const char* name, const char* text) {
        auto* l = new QLabel(trForm(text), maskBox);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto* method = field(new QComboBox(maskBox), "maskMethodComboBox");
    // The words the setting takes, as declared.
    const SettingDeclarations declared = settingDeclarations();
    for (const QString& choice : declared.find(QStringLiteral("MaskMethod"))->choices())
        method->addItem(trForm(choice.toUtf8().constData()), choice);
    auto* maskChannel = field(new QComboBox(maskBox), "maskChannelComboBox");
    auto* threshold = field(new QDoubleSpinBox(maskBox), "maskThresholdDoubleSpinBox");
    threshold->setDecimals(6);
    threshold->setRange(-10000000.0, 100000000.0);
    auto* trim = field(new QDoubleSpinBox(maskBox), "maskTrimDoubleSpinBox");
    const SettingDeclaration* trimDeclared = declared.find(QStringLiteral("MaskTrim"));
    trim->setRange(std::max(-100000.0, trimDeclared->minimum()), std::min(100000.0, trimDeclared->maximum()));
    maskForm->insertRow(0, label("label_4", "Mask method"), method);
    maskForm->insertRow(1, label("maskChannelLabel", "Mask channel"), maskChannel);
    maskForm->insertRow(2, label("maskThresholdLabel", "Mask threshold"), threshold);
    maskForm->insertRow(3, label("maskTrimLabel", "Mask trim (s)"), trim);

    // Each control shows its setting before it is connected, so building the panel writes nothing;
    // every change then goes straight into the settings map.
    const QPointer<BaselineSubtract> self(this);
    const auto store = [self](const QString& key, const QVariant& value) {
        if (self) self->m_settings.insert(key, value);
    };
    DataManager* data = m_data;
    // Each setting as the run reads it; a held value the run would refuse shows as its default.
    const auto setting = [this, &declared](const char* key) -> QVariant {
        try {
            return declaredSetting(QLatin1String(key));
        } catch (const SettingRefused&) {
            return declared.find(QLatin1String(key))->defaultValue();
        }
    };

    refillKeepingText(indexChannel, inputChannels(data));
    indexChannel->setCurrentText(setting("IndexChannel").toString());
    QObject::connect(data, &DataManager::dataChanged,
                     indexChannel, [indexChannel, data] { refillKeepingText(indexChannel, inputChannels(data)); });
    QObject::connect(indexChannel, &QComboBox::currentTextChanged, w,
                     [store](const QString& text) { store(QStringLiteral("IndexChannel"), text); });

    refillKeepingText(maskChannel, inputChannels(data));
    maskChannel->setCurrentText(setting("MaskChannel").toString());
    QObject::connect(data, &DataManager::dataChanged,
                     maskChannel, [maskChannel, data] { refillKeepingText(maskChannel, inputChannels(data)); });
    QObject::connect(maskChannel, &QComboBox::currentTextChanged, w,
                     [store](const QString& text) { store(QStringLiteral("MaskChannel"), text); });

    maskBox->setChecked(setting("MaskResults").toBool());
    QObject::connect(maskBox, &QGroupBox::toggled, w, [store](bool on) { store(QStringLiteral("MaskResults"), on); });

    method->setCurrentIndex(std::max(0, method->findData(setting("MaskMethod"))));
    QObject::connect(
        method, QOverload<int>::of(&QComboBox::currentIndexChanged), w,
        [store, method](int index) { store(QStringLiteral("MaskMethod"), method->itemData(index)); });

    threshold->setValue(setting("MaskCutoff").toDouble());
    QObject::connect(threshold, QOverload<double>::of(&QDoubleSpinBox::valueChanged), w,
                     [store](double v) { store(QStringLiteral("MaskCutoff"), v); });
    trim->setValue(setting("MaskTrim").toDouble());
    QObject::connect(trim, QOverload<double>::of(&QDoubleSpinBox::valueChanged), w,
                     [store](double v) { store(QStringLiteral("MaskTrim"), v); });
    return w;
}

QWidget* BaselineSubtract::settingsWidget()
{
    return buildSettingsWidget();
}

QWidget* BaselineSubtract::PTsettingsWidget()
{
    QWidget* w = buildSettingsWidget();
    if (auto* index = w->findChild<QComboBox*>(QStringLiteral("indexChannelComboBox"))) {
        // Becoming editable shows the current item in a line edit: no change of the setting.
        const QSignalBlocker block(index);
        const QString text = index->currentText();
        index->setEditable(true);
        index->setEditText(text);
    }
    return w;
}

void BaselineSubtract::runDRS()
{
    OvLog().debugWithOrigin(tr("Attempting to run BaselineSubtract DRS"),
                            ovOrigin(__FILE__, __LINE__, "BaselineSubtract::runDRS"), QDateTime::currentDateTime());

    std::exception_ptr error;
    try {
        emit message(tr("Starting..."));
        emit progress(0.0);
        setupIndexChannel();
        const QSharedPointer<OstrelArray> mask = createMask();
        baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput), mask, 0,
                         100);
    } catch (const std::exception&) {
        error = std::current_exception();
    } catch (...) {
        error = std::make_exception_ptr(std::runtime_error(tr("An unknown error ended the run.").toStdString()));
    }
    if (error) {
        // A run that ended with an error did not succeed, whatever the flag said before.
        setFinishedSuccessfully(false);
        checkExceptions(error);
    }

    OvLog().information(tr("Baseline Subtract DRS finished."), QDateTime::currentDateTime());
    emit message(tr("Finished."));
    emit progress(100.0);
    // The base hands finished() on to the data manager's drsFinishedSuccessfully().
    emit finished();
    emit m_data->dataChanged();
}
