#include "uifoundation.h"

#include "commonui/commonui.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <memory>

void updateRecentSession(const QString& path)
{
    QSettings settings;
    QVariantMap recent = settings.value(QStringLiteral("recentSessions")).toMap();
    recent.insert(path, QDateTime::currentDateTime());
    while (recent.size() > 15) {
        auto oldest = recent.begin();
        for (auto it = recent.begin(); it != recent.end(); ++it) {
            if (it.value().toDateTime() < oldest.value().toDateTime())
                oldest = it;
        }
        recent.erase(oldest);
    }
    settings.setValue(QStringLiteral("recentSessions"), recent);
}

QStringList recentSessions()
{
    const QVariantMap recent = QSettings().value(QStringLiteral("recentSessions")).toMap();
    QStringList paths = recent.keys();
    std::sort(paths.begin(), paths.end(), [&recent](const QString& a, const QString& b) {
        return recent.value(a).toDateTime() > recent.value(b).toDateTime();
    });
    return paths;
}

bool maybeSaveDialog()
{
    if (Session().ioInProgress()) {
        QMessageBox::information(nullptr, QString(), QObject::tr("Please wait for the current operation to finish."));
        return false;
    }
    if (!Session().sessionModified())
        return true;
    const auto answer = QMessageBox::question(nullptr, QString(), QObject::tr("The session has been modified."),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                              QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    QString name = Session().sessionFileName();
    if (name.isEmpty())
        name = QFileDialog::getSaveFileName(nullptr, QObject::tr("Save session"), QString(),
                                            QObject::tr("Session files (*.ov4)"));
    if (name.isEmpty())
        return false;
    Session().saveSession(name);
    return true;
}

void saveSessionThen(const QString& fileName, std::function<void()> onSuccess)
{
    // Marked as changed first: the session manager clears the mark only when the exporter succeeded,
    // which tells a written file from a failed one once the export has finished.
    Session().setSessionModified(true);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&Session(), &SessionManager::finishedSessionExport, &Session(),
                                   [connection, onSuccess]() {
                                       QObject::disconnect(*connection);
                                       if (!Session().sessionModified() && onSuccess)
                                           onSuccess();
                                   });
    Session().saveSession(fileName);
    // No export started (no exporter, no name): nothing will finish.
    if (!Session().ioInProgress())
        QObject::disconnect(*connection);
}

void applyTheme(const QString& name)
{
    QFile file(QStringLiteral(":/themes/") + name);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
}

bool runFirstRunDialog(QString* language, QString* folder)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("firstRunDialog"));
    dialog.setWindowTitle(QObject::tr("Welcome to ostrel"));
    auto* layout = new QFormLayout(&dialog);
    auto* languages = new QComboBox(&dialog);
    languages->addItem(QStringLiteral("English"));
    auto* path = new QLineEdit(&dialog);
    layout->addRow(QObject::tr("Language"), languages);
    layout->addRow(QObject::tr("Folder for your files"), path);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == 0)
        return false;
    *language = languages->currentText();
    *folder = path->text();
    return true;
}

WelcomePage::WelcomePage(QWidget* parent)
    : QWidget(parent)
{
}

namespace {

// A plain welcome page with the four ways to start.
class PlainWelcomePage : public WelcomePage
{
public:
    PlainWelcomePage()
    {
        setObjectName(QStringLiteral("welcomePage"));
        setWindowTitle(tr("Welcome to ostrel 4"));
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(tr("<h2>ostrel 4</h2>"), this);
        layout->addWidget(title);
        const QStringList choices = {tr("New session"), tr("Open session..."), tr("New processing template"),
                                     tr("Open processing template...")};
        for (int i = 0; i < choices.size(); ++i) {
            auto* button = new QPushButton(choices[i], this);
            button->setObjectName(QStringLiteral("startChoice%1").arg(i));
            layout->addWidget(button);
            connect(button, &QPushButton::clicked, this, [this, i]() { choose(i); });
        }
        m_message = new QLabel(this);
        m_progress = new QProgressBar(this);
        layout->addWidget(m_message);
        layout->addWidget(m_progress);
        resize(420, 320);
    }

    int startupMode() const override { return m_mode; }
    QString filePath() const override { return m_file; }
    QString templatePath() const override { return m_template; }
    void setProgressMessage(const QString& message) override { m_message->setText(message); }
    void setProgress(int percent) override { m_progress->setValue(percent); }

    // Choices that need a file ask for it; a cancelled file dialog chooses nothing.
    void choose(int mode)
    {
        if (mode == 1) {
            m_file = QFileDialog::getOpenFileName(this, tr("Open session"), QString(), tr("Session files (*.ov4)"));
            if (m_file.isEmpty())
                return;
        } else if (mode == 3) {
            m_template = QFileDialog::getOpenFileName(this, tr("Open processing template"));
            if (m_template.isEmpty())
                return;
        }
        m_mode = mode;
        emit finished();
    }

private:
    int m_mode = 0;
    QString m_file;
    QString m_template;
    QLabel* m_message = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace

WelcomePage* createWelcomePage()
{
    return new PlainWelcomePage();
}
