#pragma once

#include "ostrelcore_global.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QVariant>

class QAQCModule;

// What scripts hold of a QA/QC module: the wrapper owns the instance (made for the script) and marks
// it as driven without the QA/QC page.
class OSTREL_CORE_EXPORT QAQCPyInterface : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the module; a null module is refused when used.
    explicit QAQCPyInterface(QAQCModule* module);

    QSharedPointer<QAQCModule> _d() const { return m_d; }

    Q_INVOKABLE QVariantMap settings() const;
    // Each key in key order through the module's setSetting, read first as a template's "Module
    // settings" are: a refused value throws std::invalid_argument naming the module, the key and the
    // value, and sets nothing; a key the module does not read is set and named in a warning.
    Q_INVOKABLE void setSettings(const QVariantMap& settings);
    Q_INVOKABLE void setSetting(const QString& name, const QVariant& value);
    // The module's run(); throws std::runtime_error "The QA/QC module "…" failed: …" when it could not
    // check (qaqcCouldNotCheck). A check that ran and failed on its findings throws nothing.
    Q_INVOKABLE void run();
    Q_INVOKABLE void updateReport();
    Q_INVOKABLE QString status() const;
    Q_INVOKABLE QVariantList messages() const;
    Q_INVOKABLE QList<QPixmap> figures() const;
    Q_INVOKABLE QString html() const;

private:
    QAQCModule* module() const;

    QSharedPointer<QAQCModule> m_d;
};
