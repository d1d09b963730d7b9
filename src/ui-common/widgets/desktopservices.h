#pragma once

#include "ostrelui_global.h"

#include <QUrl>

#include <functional>

// Opening links and folders in the desktop's programs goes through one replaceable function, so
// tests (and headless runs) can see what would be opened without starting a browser.
namespace desktop {
using UrlOpener = std::function<bool(const QUrl&)>;
OSTREL_UI_COMMON_EXPORT bool openUrl(const QUrl& url);
// An empty function restores the desktop's default handler.
OSTREL_UI_COMMON_EXPORT void setUrlOpener(UrlOpener opener);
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
