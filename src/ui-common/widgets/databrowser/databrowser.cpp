#include "widgets/databrowser/databrowser.h"

#include "plotting/ostrelaction.h"
#include "sessionmanager.h"
#include "widgets/databrowser/channelbrowser.h"
#include "widgets/databrowser/filesbrowser.h"
#include "widgets/databrowser/referencematerialbrowser.h"
#include "widgets/databrowser/samplesbrowser.h"
#include "widgets/databrowser/selectionbrowser.h"
#include "widgets/ostrelbars.h"
#include "widgets/pagetabs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

DataBrowser::DataBrowser(QWidget* parent) : QWidget(parent), ui(new DataBrowserForm)
{
    m_dataManager = Session().data();
    m_refMatManager = Session().RMs();

    setObjectName(QStringLiteral("DataBrowser"));
    resize(1025, 660);
    setWindowTitle(tr("Data Browser"));
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui->typeNavigation = new OstrelTabBar(this);
    ui->typeNavigation->setObjectName(QStringLiteral("typeNavigation"));
    ui->typeNavigation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui->typeNavigation->setMaximumSize(16777215, 16777215);
    ui->verticalLayout->addWidget(ui->typeNavigation);
    ui->stackedWidget = new QStackedWidget(this);
    ui->stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    ui->stackedWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    ui->verticalLayout->addWidget(ui->stackedWidget);

    m_channelBrowser = new ChannelBrowser(m_dataManager, this);
    m_selectionBrowser = new SelectionBrowser(m_dataManager, this);
    m_selectionBrowser->setRefMatManager(m_refMatManager);
    m_referenceMaterialBrowser = new ReferenceMaterialBrowser(m_dataManager, m_refMatManager, this);
    m_filesBrowser = new FilesBrowser(m_dataManager, this);
    m_samplesBrowser = new SamplesBrowser(m_dataManager, m_refMatManager, this);

    const QList<QPair<QWidget*, const char*>> pages{{m_filesBrowser, QT_TR_NOOP("Files")},
                                                    {m_samplesBrowser, QT_TR_NOOP("Samples")},
                                                    {m_channelBrowser, QT_TR_NOOP("Channels")},
                                                    {m_selectionBrowser, QT_TR_NOOP("Selections")},
                                                    {m_referenceMaterialBrowser, QT_TR_NOOP("Reference Materials")}};
    for (const auto& page : pages) ui->stackedWidget->addWidget(page.first);
    ui->stackedWidget->setCurrentIndex(0);
    for (int i = 0; i < pages.size(); ++i)
        addPageTab(this, ui, tr(pages.at(i).second), pages.at(i).first, i == 0,
                   QString::fromLatin1(pages.at(i).second));
}

DataBrowser::~DataBrowser()
{
    delete ui;
}

void DataBrowser::selectTab(int index)
{
    const QList<QAction*> actions = ui->typeNavigation->actions();
    // Tab i is the bar's action i + 1, past the leading spacer; the last action is the trailing one.
    if (index < 0 || index >= ui->stackedWidget->count() || index + 1 >= actions.size() - 1) return;
    ui->stackedWidget->setCurrentIndex(index);
    actions.at(index + 1)->setChecked(true);
}

void DataBrowser::showChannelProperties(QSharedPointer<TimeSeriesData> tsd)
{
    ui->stackedWidget->setCurrentWidget(m_channelBrowser);
    m_channelBrowser->selectChannel(tsd);
}

void DataBrowser::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Data Browser"));
        for (QAction* action : ui->typeNavigation->actions()) {
            auto* tab = qobject_cast<OstrelAction*>(action);
            if (!tab || tab->englishTitle().isNull()) continue;
            tab->setText(tr(tab->englishTitle().toLocal8Bit().constData()));
        }
    }
    QWidget::changeEvent(event);
}
