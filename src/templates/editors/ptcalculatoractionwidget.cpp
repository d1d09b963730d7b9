#include "ptcalculatoractionwidget.h"

#include "editors/calculatorwidget.h"

#include <QDebug>
#include <QVBoxLayout>

PTCalculatorActionWidget::PTCalculatorActionWidget(QVariantMap settings, QWidget* parent)
    : PTEditorWidget(parent)
{
    setObjectName(QStringLiteral("PTCalculatorActionWidget"));
    resize(655, 605);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(3);
    layout->setContentsMargins(3, 3, 3, 3);
    m_calculator = new CalculatorWidget(this);
    m_calculator->setObjectName(QStringLiteral("widget"));
    layout->addWidget(m_calculator);
    updateFromSettings(settings);
    m_calculator->setEmbedded(true);
    // Every change of the table (cells, added, removed or moved rows, a loaded file) reports.
    connect(m_calculator, &CalculatorWidget::configChanged, this, &PTCalculatorActionWidget::emitSettings);
}

void PTCalculatorActionWidget::emitSettings()
{
    const QVariantMap config = m_calculator->config();
    qDebug().noquote() << Q_FUNC_INFO << config;
    emit settingChanged("Config", config);
}

void PTCalculatorActionWidget::updateFromSettings(QVariantMap settings)
{
    qDebug().noquote() << Q_FUNC_INFO << settings;
    const QVariant config = settings.value("Config");
    m_calculator->loadConfig(config.canConvert<QVariantMap>() && config.userType() == QMetaType::QVariantMap
                                 ? config.toMap()
                                 : QVariantMap());
}
