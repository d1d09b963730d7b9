#include "ptrunner.h"

#include "processingtemplate.h"

#include "sessionmanager.h"

bool ptrunner::runTemplateFile(const QString& path, const QMap<QString, QVariantMap>& overrides, QString* error)
{
    ProcessingTemplate t(Session().data());
    try {
        t.read(path);
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    for (const auto& a : t.actions()) {
        if (!overrides.contains(a->name())) continue;
        QVariantMap s = a->settings();
        const QVariantMap o = overrides.value(a->name());
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) s.insert(it.key(), it.value());
        a->setSettings(s);
    }
    bool failed = false;
    QString failure;
    QObject::connect(&t, &ProcessingTemplate::actionFinished, &t, [&](int i) {
        const auto a = t.action(i);
        if (a && a->status() == PTAction::Failed) {
            failed = true;
            failure = QStringLiteral("The step \"%1\" failed: %2").arg(a->name(), a->statusMessage());
        }
    });
    // Runs until the end, past Pause steps: nobody is there to resume it.
    do {
        t.run();
    } while (!failed && t.startIndex() > 0 && t.startIndex() < t.n_actions());
    if (failed && error) *error = failure;
    return !failed;
}
