#pragma once

#include "ostrelcore_global.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

class DataReductionScheme;

// What scripts hold of a data reduction scheme: the wrapper owns the instance (made for the script) and
// marks it as driven without the user interface. `run()` calls the scheme's own run directly and
// throws, naming the scheme and the reason, when the run failed.
class OSTREL_CORE_EXPORT DRSPyInterface : public QObject
{
    Q_OBJECT
public:
    // Takes ownership of the scheme; a null scheme is refused when used.
    explicit DRSPyInterface(DataReductionScheme* scheme);

    QSharedPointer<DataReductionScheme> _d() const { return m_d; }

    Q_INVOKABLE QVariantMap settings() const;
    // Each key in key order through the scheme's setSetting, read first as a template's "DRS settings"
    // are (through the scheme's declarations): a refused value throws
    // std::invalid_argument naming the scheme, the key and the value, and sets nothing; a key the
    // scheme does not read is set and named in a warning. Keys absent from the map keep their values.
    Q_INVOKABLE void setSettings(const QVariantMap& settings);
    Q_INVOKABLE void setSetting(const QString& name, const QVariant& value);
    // The scheme's runDRS() on the calling thread: no checks, no task, no thread pool. Returns the
    // warnings that explain a result the run could not give (ResultWarnings; empty after a clean
    // run). Throws std::runtime_error "The scheme "…" failed: …" with every error the run logged when
    // it did not succeed; a run that logged an error has not.
    Q_INVOKABLE QStringList run();

private:
    DataReductionScheme* scheme() const;

    QSharedPointer<DataReductionScheme> m_d;
};
