#include "translator/translator.h"

#include "log/log.h"

#include <QDirIterator>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>

Translator& OvTranslator()
{
    static Translator translator;
    return translator;
}

Translator::Translator()
{
    m_currentName = QSettings().value(QStringLiteral("Language"), QStringLiteral("English")).toString();

    static const QRegularExpression pattern(QStringLiteral(":\\/translations\\/ostrel4_(\\w+)\\.qm"));
    QDirIterator it(QStringLiteral(":/translations/"));
    while (it.hasNext()) {
        const QString path = it.next();
        const QRegularExpressionMatch match = pattern.match(path);
        if (!match.hasMatch())
            continue;
        const QString code = match.captured(1);
        const QLocale locale(code);
        if (locale.language() == QLocale::C)
            continue;
        const QString language = QLocale::languageToString(locale.language());
        // Kept for the life of the process, like the map that hands them out.
        auto* translator = new QTranslator();
        if (translator->load(QStringLiteral(":/translations/ostrel4_%1.qm").arg(code))) {
            delete m_translations.value(language, nullptr);
            m_translations.insert(language, translator);
        } else {
            OvLog().debugWithOrigin(QStringLiteral("Could not load translation file %1").arg(path),
                                    QString::fromUtf8(Q_FUNC_INFO));
            delete translator;
        }
    }
    m_current = m_translations.value(m_currentName, nullptr);
}

void Translator::setTranslator(const QString& name)
{
    m_currentName = name;
    m_current = m_translations.value(name, nullptr);
}
