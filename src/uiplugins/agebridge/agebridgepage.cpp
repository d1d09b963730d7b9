#include "agebridgepage.h"

#include "widgets/desktopservices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace agebridge {

namespace {

using Json = nlohmann::ordered_json;

UrlOpener& opener()
{
    // The desktop's opener, which tells a page shown from one nothing could show.
    static UrlOpener current = [](const QUrl& url) { return desktop::openUrl(url); };
    return current;
}

Json numbers(const QVector<Row>& rows, double Row::*member)
{
    Json array = Json::array();
    for (const Row& row : rows) {
        const double v = row.*member;
        if (std::isfinite(v))
            array.push_back(v);
        else
            array.push_back(nullptr);
    }
    return array;
}

// The object at key inside parent, made when missing or null; anything else is refused.
Json& objectAt(Json& parent, const char* key, const char* path)
{
    Json& value = parent[key];
    if (value.is_null()) value = Json::object();
    if (!value.is_object())
        throw std::runtime_error(std::string("the template's ") + path + " is not an object");
    return value;
}

} // namespace

QByteArray fillTemplate(const QByteArray& templateText, const QVector<Row>& rows)
{
    Json root;
    try {
        root = Json::parse(templateText.constBegin(), templateText.constEnd());
    } catch (const Json::parse_error& e) {
        throw std::runtime_error(std::string("the template is not valid JSON: ") + e.what());
    }
    if (!root.is_object()) throw std::runtime_error("the template is not a JSON object");
    Json& data = objectAt(objectAt(objectAt(root, "data", "\"data\""), "U-Pb", "\"data\"/\"U-Pb\""), "data",
                          "\"data\"/\"U-Pb\"/\"data\"");
    data["X=07/35"] = numbers(rows, &Row::x);
    data["err[X]"] = numbers(rows, &Row::ex);
    data["Y=06/38"] = numbers(rows, &Row::y);
    data["err[Y]"] = numbers(rows, &Row::ey);
    data["Z=07/06"] = numbers(rows, &Row::z);
    data["err[Z]"] = numbers(rows, &Row::ez);
    data["(rXY)"] = numbers(rows, &Row::rxy);
    data["(rYZ)"] = numbers(rows, &Row::ryz);
    data["(C)"] = Json::array();
    data["(omit)"] = Json::array();
    data["(comment)"] = Json::array();
    // Compact: line breaks and tabs inside strings come out as escapes, so the text is one line and
    // the strings keep their white space as it was. Invalid UTF-8 in a template string is replaced.
    const std::string text = root.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

QByteArray escapeHtml(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

QString postAddress(const QString& mirror, QString* error)
{
    QString address = mirror.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        if (error)
            *error = QStringLiteral("The Agebridge server address \"%1\" is not an http or https address.").arg(mirror);
        return QString();
    }
    if (address.endsWith(QLatin1Char('/'))) address.chop(1);
    if (!address.endsWith(QLatin1String("/init"))) address += QStringLiteral("/init");
    return address;
}

QByteArray buildPage(const QByteArray& pageTemplate, const QByteArray& json, const QString& address)
{
    QByteArray page = pageTemplate;
    // The address first: the JSON, once in, may itself contain the text "<MIRROR>" (escaped, it cannot).
    page.replace("<MIRROR>", escapeHtml(address.toUtf8()));
    page.replace("<FORMDATA>", escapeHtml(json));
    return page;
}

QString writePrivatePage(const QByteArray& page, QString* error)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/agebridge-XXXXXX.html"));
    file.setAutoRemove(false);
    if (!file.open()) {
        if (error) *error = QStringLiteral("%1: %2").arg(file.fileTemplate(), file.errorString());
        return QString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(page) != page.size() || !file.flush()) {
        if (error) *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        file.close();
        QFile::remove(file.fileName());
        return QString();
    }
    file.close();
    return file.fileName();
}

void setUrlOpener(UrlOpener opener_)
{
    opener() = std::move(opener_);
}

bool openUrl(const QUrl& url)
{
    return opener() ? opener()(url) : false;
}

} // namespace agebridge
