#include "widgets/welcomewidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "widgets/overlaybutton.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

struct Kind {
    const char* recentKey;
    const char* lastPathKey;
    const char* chooserTitle;
    const char* filter;
    const char* goneText;
};

const Kind kSessions{"recentSessions", "paths/lastsessionpath", QT_TRANSLATE_NOOP("WelcomeWidget", "Open a session"),
                     "ostrel 4 (*.ov4 *.ovz);;ostrel 3 (*.pxp);;Anything (*)",
                     QT_TRANSLATE_NOOP("WelcomeWidget", "This file can no longer be found. It will be removed from your "
                                                        "list of recent sessions.")};
const Kind kTemplates{"recentTemplates", "paths/lasttemplatepath", QT_TRANSLATE_NOOP("WelcomeWidget", "Open a template"),
                      "*.tpl",
                      QT_TRANSLATE_NOOP("WelcomeWidget", "This template file can no longer be found. It will be removed "
                                                         "from your list of recent templates.")};

// Lists the recent files that still exist, newest first, by base name with the path as tool tip.
void fillRecent(QListWidget* view, const char* key)
{
    const QVariantMap recent = QSettings().value(QLatin1String(key)).toMap();
    for (const QString& path : CommonUI::newestFirst(recent)) {
        const QFileInfo info(path);
        if (!info.exists()) continue;
        auto* item = new QListWidgetItem(info.baseName(), view);
        item->setToolTip(path);
    }
}

QPushButton* button(const QString& name, const QString& text, int icon, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(CUI().icon(icon), text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}

// The recorded path of the current entry, or empty; a gone file is reported and dropped.
QString takeCurrent(QListWidget* view, const Kind& kind, QWidget* parent)
{
    const QListWidgetItem* item = view->currentItem();
    const QString path = item ? item->toolTip() : QString();
    if (!path.isEmpty() && QFileInfo::exists(path)) return path;
    frontdialogs::information(parent, QString(), QCoreApplication::translate("WelcomeWidget", kind.goneText));
    if (!path.isEmpty()) {
        QSettings settings;
        QVariantMap recent = settings.value(QLatin1String(kind.recentKey)).toMap();
        recent.remove(path);
        settings.setValue(QLatin1String(kind.recentKey), recent);
    }
    return QString();
}

QString pick(const Kind& kind, QWidget* parent)
{
    QSettings settings;
    const QString start =
        settings.value(QLatin1String(kind.lastPathKey), QDir::home().absolutePath()).toString();
    const QString chosen = frontdialogs::getOpenFileName(
        parent, QCoreApplication::translate("WelcomeWidget", kind.chooserTitle), start, QLatin1String(kind.filter));
    if (chosen.isEmpty()) return QString();
    settings.setValue(QLatin1String(kind.lastPathKey), QFileInfo(chosen).absoluteDir().absolutePath());
    return chosen;
}

} // namespace

WelcomeWidget::WelcomeWidget(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(tr("Welcome to ostrel 4"));
    resize(649, 486);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(3);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(10, 10, 10, 10);
    outer->addLayout(inner);

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("mainBannerLabel"));
    banner->setMinimumHeight(50);
    banner->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    banner->setPixmap(QPixmap(QStringLiteral(":/images/Ostrel_logo_red_noBkg2.png"))
                          .scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    inner->addWidget(banner);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    columns->setContentsMargins(10, 0, 10, 0);
    const auto column = [this, columns](const QString& title, QListWidget*& view, const QString& listName,
                                        QList<QPushButton*> buttons) {
        auto* c = new QVBoxLayout;
        auto* label = new QLabel(title, this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("background: transparent;"));
        c->addWidget(label);
        view = new QListWidget(this);
        view->setObjectName(listName);
        c->addWidget(view);
        auto* row = new QHBoxLayout;
        for (QPushButton* b : buttons)
            row->addWidget(b);
        c->addLayout(row);
        columns->addLayout(c);
    };
    auto* newSessionButton = button(QStringLiteral("newSessionButton"), tr("New"), 0xF15B, tr("Create a new session"), this);
    auto* openSelectedSessionButton = button(QStringLiteral("openSelectedSessionButton"), tr("Open Selected"), 0xF03A,
                                             tr("Open the selected session"), this);
    auto* openSessionButton =
        button(QStringLiteral("openSessionButton"), tr("Other"), 0xF07C, tr("Open an existing session"), this);
    auto* newTemplateButton =
        button(QStringLiteral("newTemplateButton"), tr("New"), 0xF15B, tr("Create a new processing template"), this);
    auto* openSelectedTemplateButton = button(QStringLiteral("openSelectedTemplateButton"), tr("Open Selected"), 0xF03A,
                                              tr("Open the selected template"), this);
    auto* openTemplateButton = button(QStringLiteral("openTemplateButton"), tr("Other"), 0xF07C,
                                      tr("Open an existing processing template file"), this);
    column(tr("Recent sessions"), m_sessionsView, QStringLiteral("sessionsView"),
           {newSessionButton, openSelectedSessionButton, openSessionButton});
    column(tr("Recent templates"), m_templatesView, QStringLiteral("templatesView"),
           {newTemplateButton, openSelectedTemplateButton, openTemplateButton});
    inner->addLayout(columns, 1);

    auto* version = new QLabel(this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setTextFormat(Qt::RichText);
    version->setAlignment(Qt::AlignCenter);
    version->setText(tr("Time-resolved LA-ICP-MS data reduction") +
                     tr("<br><b>Version:</b> %1").arg(QStringLiteral("v") + QLatin1String(OSTREL_UI_VERSION)));
    inner->addWidget(version);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setFormat(tr("Initialising plugins... %p%"));
    m_progressBar->hide();
    inner->addWidget(m_progressBar);

    auto* close = new OverlayButton(this, OverlayButton::TopLeft, 5, 5);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(CUI().icon(0xF00D));
    close->setFixedSize(20, 20);
    connect(close, &QToolButton::clicked, qApp, &QCoreApplication::quit);

    connect(newSessionButton, &QPushButton::clicked, this, &WelcomeWidget::newSession);
    connect(openSelectedSessionButton, &QPushButton::clicked, this, &WelcomeWidget::openSession);
    connect(openSessionButton, &QPushButton::clicked, this, &WelcomeWidget::pickSession);
    connect(newTemplateButton, &QPushButton::clicked, this, &WelcomeWidget::newTemplate);
    connect(openSelectedTemplateButton, &QPushButton::clicked, this, &WelcomeWidget::openTemplate);
    connect(openTemplateButton, &QPushButton::clicked, this, &WelcomeWidget::pickTemplate);
    connect(m_sessionsView, &QListWidget::itemDoubleClicked, this, &WelcomeWidget::openSession);
    connect(m_templatesView, &QListWidget::itemDoubleClicked, this, &WelcomeWidget::openTemplate);

    fillRecent(m_sessionsView, kSessions.recentKey);
    fillRecent(m_templatesView, kTemplates.recentKey);
}

void WelcomeWidget::setProgress(int percent)
{
    m_progressBar->show();
    m_progressBar->setValue(percent);
}

void WelcomeWidget::setProgressMessage(const QString& message)
{
    m_progressBar->setFormat(message + QStringLiteral(" %p%"));
}

void WelcomeWidget::newSession()
{
    m_mode = NewSession;
    m_sessionPath.clear();
    emit finished();
}

void WelcomeWidget::newTemplate()
{
    m_mode = NewTemplate;
    m_templatePath.clear();
    emit finished();
}

void WelcomeWidget::openSession()
{
    const QString path = takeCurrent(m_sessionsView, kSessions, this);
    if (path.isEmpty()) return;
    CommonUI::updateRecentSession(path);
    m_mode = OpenSession;
    m_sessionPath = path;
    emit finished();
}

void WelcomeWidget::openTemplate()
{
    const QString path = takeCurrent(m_templatesView, kTemplates, this);
    if (path.isEmpty()) return;
    CommonUI::updateRecentTemplates(path);
    m_mode = OpenTemplate;
    m_templatePath = path;
    emit finished();
}

void WelcomeWidget::pickSession()
{
    const QString path = pick(kSessions, this);
    if (path.isEmpty()) return;
    CommonUI::updateRecentSession(path);
    m_mode = OpenSession;
    m_sessionPath = path;
    emit finished();
}

void WelcomeWidget::pickTemplate()
{
    const QString path = pick(kTemplates, this);
    if (path.isEmpty()) return;
    CommonUI::updateRecentTemplates(path);
    m_mode = OpenTemplate;
    m_templatePath = path;
    emit finished();
}

void WelcomeWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(500);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
