#pragma once

#include "ostrelui_global.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Opening links and folders in the desktop's programs goes through one replaceable function, so
// tests (and headless runs) can see what would be opened without starting a browser.
namespace desktop {
using UrlOpener = std::function<bool(const QUrl&)>;
// Whether a program of the desktop showed the address (a page, a file or a folder): true when the
// desktop's opener took it, false when nothing could show it, with the reason when one is asked for. A
// started opener is not enough: it must end without a failure, or still run after a short wait (it runs
// the program that shows the address itself).
OSTREL_UI_COMMON_EXPORT bool openUrl(const QUrl& url, QString* reason = nullptr);
// openUrl, and when nothing could show the address, a warning in the log and a message in front of the
// window of `concerned` that says so and names the path (or address) to open by hand, as text to
// select and copy; batch runs only log. Returns whether it was shown.
OSTREL_UI_COMMON_EXPORT bool showUrl(const QUrl& url, QWidget* concerned = nullptr);
// An empty function restores the desktop's default handler.
OSTREL_UI_COMMON_EXPORT void setUrlOpener(UrlOpener opener);
// The default handler's work on a platform with a display: runs `program` (the desktop's xdg-open)
// on the address and judges by its exit status whether it showed it. An empty program is none.
OSTREL_UI_COMMON_EXPORT bool openWithProgram(const QString& program, const QUrl& url, QString* reason = nullptr);
} // namespace desktop

// Addresses the program links to: documentation, scripting reference, notes, forum and support. The
// project has none of them yet; a page that would link to an empty address shows no link.
namespace projectlinks {
inline const char* const kDocumentation = "";
inline const char* const kScriptingReference = "";
inline const char* const kNotes = "";
inline const char* const kForum = "";
inline const char* const kSupportEmail = "";
inline bool hasAddress(const char* address)
{
    return address && *address;
}
} // namespace projectlinks
