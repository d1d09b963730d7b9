#include "icons/iconfont.h"

#include "icons/iconfontengine.h"

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace {

struct NamedGlyph
{
    const char* name;
    int codePoint;
};

// Sorted by name: generated at build time from the font's style sheet.
constexpr NamedGlyph kGlyphs[] = {
#include "iconnames.inc"
};

const char* const kFontResource = ":/fonts/fontawesome.ttf";

// The family the font registered under, loaded once for the whole process.
QString loadedFamily()
{
    static std::once_flag once;
    static QString family;
    std::call_once(once, [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontResource));
        if (id < 0) return;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) family = families.first();
    });
    return family;
}

// Whether the font has a glyph for the code point; the font file's own character map answers.
bool hasGlyph(int codePoint)
{
    static const QRawFont raw(QString::fromLatin1(kFontResource), 16);
    return raw.isValid() && raw.supportsCharacter(uint(codePoint));
}

} // namespace

IconFont::IconFont() : m_defaults(std::make_shared<QVariantMap>())
{
    // The colours of an icon without a theme: dark grey glyphs, faint when disabled.
    m_defaults->insert(QStringLiteral("color"), QColor(50, 50, 50));
    m_defaults->insert(QStringLiteral("color-disabled"), QColor(70, 70, 70, 60));
    m_defaults->insert(QStringLiteral("color-active"), QColor(10, 10, 10));
    m_defaults->insert(QStringLiteral("color-selected"), QColor(10, 10, 10));
    m_defaults->insert(QStringLiteral("scale-factor"), 0.9);
}

bool IconFont::initFontAwesome()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    m_family = loadedFamily();
    return isInitialised();
}

void IconFont::setDefaultOption(const QString& name, const QVariant& value)
{
    m_defaults->insert(name, value);
}

QIcon IconFont::icon(int codePoint, const QVariantMap& options) const
{
    if (!isInitialised() || codePoint <= 0 || !hasGlyph(codePoint)) return QIcon();
    return QIcon(new IconFontEngine(m_family, codePoint, options, m_defaults));
}

QIcon IconFont::icon(const QString& name, const QVariantMap& options) const
{
    const int code = codePoint(name);
    return code < 0 ? QIcon() : icon(code, options);
}

int IconFont::codePoint(const QString& name)
{
    const QByteArray key = name.toLatin1();
    const auto less = [](const NamedGlyph& glyph, const QByteArray& k) { return qstrcmp(glyph.name, k) < 0; };
    const auto* end = std::end(kGlyphs);
    const auto* found = std::lower_bound(std::begin(kGlyphs), end, key, less);
    return found != end && key == found->name ? found->codePoint : -1;
}

QStringList IconFont::names()
{
    QStringList names;
    names.reserve(int(std::size(kGlyphs)));
    for (const NamedGlyph& glyph : kGlyphs)
        names.append(QString::fromLatin1(glyph.name));
    return names;
}
