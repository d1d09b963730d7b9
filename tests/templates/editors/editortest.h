#pragma once

// Shared pieces of the Templates page and editor tests: the dialogs answered, reports recorded,
// screenshots saved and template files compared by Python's json module.
#include "editors/ptdialogs.h"
#include "editors/pteditorwidget.h"
#include "ptprompts.h"

#include "plugins/pluginmanager.h"

#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace tpltest {

// The plug-in doubles beside this program (two schemes and two QA/QC modules with panels).
inline void findPluginsOnce()
{
    static bool found = false;
    if (!found) Plugins().findPlugins();
    found = true;
}

// Every settingChanged of an editor, in order.
struct Reports
{
    QList<std::pair<QString, QVariant>> all;
    QMetaObject::Connection connection;
    explicit Reports(QObject* editor)
    {
        connection = QObject::connect(qobject_cast<PTEditorWidget*>(editor), &PTEditorWidget::settingChanged,
                                      [this](const QString& k, const QVariant& v) { all.append({k, v}); });
    }
    ~Reports() { QObject::disconnect(connection); }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;
    QStringList keys() const
    {
        QStringList k;
        for (const auto& r : all) k << r.first;
        return k;
    }
    // The last value reported under each key.
    QVariantMap last() const
    {
        QVariantMap m;
        for (const auto& r : all) m.insert(r.first, r.second);
        return m;
    }
    void clear() { all.clear(); }
};

inline QString screenshot(QWidget* w, const QString& name)
{
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

inline QString fixture(const QString& name)
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/data/templates/") + name;
}

// Python's json module compares the two files (see compare_tpl.py); empty when they agree.
inline QString pythonDifferences(const QString& expected, const QString& saved, const QString& key = QString(),
                                 const QString& valueJson = QString())
{
    QStringList args{ostreltest::sourceDir() + QStringLiteral("/tests/templates/editors/compare_tpl.py"), expected, saved};
    if (!key.isEmpty()) args << key << valueJson;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString::fromUtf8(p.readAllStandardError()) + "(reader failed)";
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    if (o.value("equal").toBool()) return QString();
    return QString::fromUtf8(QJsonDocument(o.value("differences").toArray()).toJson(QJsonDocument::Compact));
}

// Answers text and question dialogs from a queue; each answer is taken once. Questions and
// notices asked are recorded.
struct DialogScript
{
    QList<PTDialogAnswer> answers;
    QList<PTDialogRequest> asked;
    QList<QStringList> files;
    QList<PTFileRequest> fileRequests;
    DialogScript()
    {
        PTDialogs::setAnswerer([this](const PTDialogRequest& r) {
            asked << r;
            return answers.isEmpty() ? PTDialogAnswer() : answers.takeFirst();
        });
        PTPrompts::setAnswerer([this](const PTFileRequest& r) {
            fileRequests << r;
            return files.isEmpty() ? QStringList() : files.takeFirst();
        });
    }
    ~DialogScript()
    {
        PTDialogs::setAnswerer({});
        PTPrompts::setAnswerer({});
    }
    void text(const QString& t) { answers << PTDialogAnswer{true, t}; }
    void yes() { answers << PTDialogAnswer{true, QString()}; }
    void no() { answers << PTDialogAnswer{false, QString()}; }
};

} // namespace tpltest
