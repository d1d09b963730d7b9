#include "widgets/desktopservices.h"

#include <QDesktopServices>

namespace {
desktop::UrlOpener& opener()
{
    static desktop::UrlOpener o;
    return o;
}
} // namespace

bool desktop::openUrl(const QUrl& url)
{
    if (opener()) return opener()(url);
    return QDesktopServices::openUrl(url);
}

void desktop::setUrlOpener(UrlOpener o)
{
    opener() = std::move(o);
}
