#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVector>

#include <functional>

// What the Agebridge tool writes: the service's saved-state JSON with the U-Pb ratios of one group, the
// self-posting form page that carries it, and the private page file the browser opens.
namespace agebridge {

// The figures of one selection: 207Pb/235U (x), 206Pb/238U (y), 207Pb/206Pb (z) with their
// uncertainties and the two error correlations.
struct Row
{
    double x, ex, y, ey, z, ez, rxy, ryz;
};

// The template with the eleven members of "data" / "U-Pb" / "data" set from the rows (non-numbers as
// null), everything else passed through in its own order, serialised in one line (UTF-8, no white
// space outside strings). Throws std::runtime_error naming the reason when the text is not JSON or
// the path runs through a value that is not an object.
QByteArray fillTemplate(const QByteArray& templateText, const QVector<Row>& rows);

// & < > " ' as character references, so that a text can stand inside an HTML attribute value.
QByteArray escapeHtml(const QByteArray& text);

// The address the page posts to: an http or https address with a host, one trailing "/" removed and
// "/init" appended unless it ends with it. Empty, with the reason in `error`, for anything else.
QString postAddress(const QString& mirror, QString* error);

// The form page with "<MIRROR>" and "<FORMDATA>" replaced by the escaped address and JSON.
QByteArray buildPage(const QByteArray& pageTemplate, const QByteArray& json, const QString& address);

// Writes the page to a new file of the user's temporary folder readable by the user alone
// ("agebridge-XXXXXX.html", mode 0600); its path, or empty with the reason in `error`.
QString writePrivatePage(const QByteArray& page, QString* error);

// Opens a local page in the system browser; tests replace it so that no browser starts.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);
bool openUrl(const QUrl& url);

} // namespace agebridge
