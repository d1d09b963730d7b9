/*
 * Each thread keeps a count of open Scopes and a QSettings object, which value() prefers to a
 * temporary one.
 */
#include "io/importsettings.h"

#include <QSettings>

#include <memory>

namespace {

struct ThreadSettings {
    int depth = 0;
    std::unique_ptr<QSettings> settings;
};

ThreadSettings& threadSettings()
{
    thread_local ThreadSettings state;
    return state;
}

} // namespace

QVariant ImportSettings::value(const QString& key, const QVariant& defaultValue)
{
    const ThreadSettings& state = threadSettings();
    if (state.settings)
        return state.settings->value(key, defaultValue);
    return QSettings().value(key, defaultValue);
}

ImportSettings::Scope::Scope()
{
    ThreadSettings& state = threadSettings();
    if (state.depth++ == 0)
        state.settings = std::make_unique<QSettings>();
}

ImportSettings::Scope::~Scope()
{
    // A Scope must end on the thread that opened it, as the count is per thread; a nested end, 2
    // to 1, keeps the object.
    ThreadSettings& state = threadSettings();
    if (--state.depth == 0)
        state.settings.reset();
}
