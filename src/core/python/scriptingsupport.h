#pragma once

// What the sources of the scripting object's calls share: failures as the texts scripts see, and the
// record behind a wrapper argument, refused when the argument is None.

#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"

#include <QString>

#include <stdexcept>
#include <type_traits>

namespace ostrelscripting {

[[noreturn]] inline void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The shared pointer the wrapper holds; "<parameter>: a channel is needed, not None." and the like.
template <typename W>
auto required(W* wrapper, const char* parameter) -> decltype(wrapper->_d())
{
    if (!wrapper || !wrapper->_d())
        fail(QStringLiteral("%1: a %2 is needed, not None.")
                 .arg(QLatin1String(parameter),
                      QLatin1String(std::is_same_v<W, TimeSeriesDataPyInterface> ? "channel"
                                    : std::is_same_v<W, SelectionPyInterface>    ? "selection"
                                                                                 : "selection group")));
    return wrapper->_d();
}

} // namespace ostrelscripting
