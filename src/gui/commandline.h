#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QSettings;

// The command line of ostrel4: one positional file, five options with a value and two switches
// (--allow-template-code, --verbose).
class OstrelCommandLine
{
public:
    enum class Mode { Python, Template, Convert, Graphical };

    OstrelCommandLine();

    QCommandLineParser& parser() { return m_parser; }
    // Parses without acting on --help, --version or errors (the application object is not needed).
    bool parse(const QStringList& arguments);

    Mode mode() const;
    // The positional file; the --template value when --template is given without one.
    QString targetFile() const;
    // The override list of a template run: empty when the template itself came from --template.
    QString templateOverrides() const;
    QString pythonCode() const { return m_parser.value(m_python); }
    QString convertSource() const { return m_parser.value(m_convert); }
    bool isSet(const QCommandLineOption& option) const { return m_parser.isSet(option); }
    bool pythonSet() const { return m_parser.isSet(m_python); }
    bool settingsSet() const { return m_parser.isSet(m_settings); }
    QString settingsValue() const { return m_parser.value(m_settings); }
    bool pluginTypesSet() const { return m_parser.isSet(m_plugins); }
    QString pluginTypesValue() const { return m_parser.value(m_plugins); }
    // Kinds given to --enable-plugins, split at "," with empty parts kept.
    QStringList pluginTypes() const;
    bool helpOrVersionAsked() const;
    // A template run may execute the Python code its file carries (Python steps, script exports).
    bool templateCodeAllowed() const { return m_parser.isSet(m_allowCode); }
    // Diagnostics (the log's debug and information lines, the developers' debug output) on the console.
    bool verbose() const { return m_parser.isSet(m_verbose); }

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_template;
    QCommandLineOption m_python;
    QCommandLineOption m_settings;
    QCommandLineOption m_convert;
    QCommandLineOption m_plugins;
    QCommandLineOption m_allowCode;
    QCommandLineOption m_verbose;
};

// The pairs of a --settings value: parts separated by ";;", each split at its first ":"; a part
// without a ":" or with an empty key is skipped and named in `skipped`. Empty parts are ignored.
QList<QPair<QString, QString>> parseSettingsPairs(const QString& value, QStringList* skipped = nullptr);

// Writes the pairs as text settings (into `settings`, or the application's); skipped parts are
// reported on standard error.
void applySettingsValue(const QString& value);
void applySettingsValue(const QString& value, QSettings& settings);
// The two halves of applySettingsValue, for a caller that writes the pairs more than once: the pairs
// written as text settings, and the skipped parts named on standard error.
void writeSettingsPairs(const QList<QPair<QString, QString>>& pairs, QSettings& settings);
void reportSkippedSettings(const QStringList& skipped);
