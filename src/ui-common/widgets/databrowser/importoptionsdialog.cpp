/*
 * Fills a panel of import options from QSettings when it is built and writes it back when one of
 * its save buttons is pressed. The constructor creates the format boxes, the machine name field
 * and the language box, and maps the stored language number to its key name; saveSettings does the
 * reverse. Both save slots call saveSettings first and emit done last, while Cancel emits done
 * alone. Nothing here closes the panel: whoever shows it has to react to done. The settings are
 * read only during construction, so edits left by Cancel stay in the widgets and go into the next
 * save.
 */
#include "widgets/databrowser/importoptionsdialog.h"

#include "commonui/commonui.h"
#include "widgets/iconbutton.h"

#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaEnum>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shown when no format has been stored yet. It is also the first entry of dateFormats().
const char* const kDefaultFormat = "dd MM yyyy hh mm ss";

// Builds an HTML table, which Qt tool tips render as rich text; the constructor sets it on both
// format boxes.
QString formatHelp()
{
    // The pair of empty strings makes a blank table row that parts the date expressions from the
    // time expressions.
    const QList<QPair<QString, QString>> rows{
        {"d", "the day as number without a leading zero (1 to 31)"},
        {"dd", "the day as number with a leading zero (01 to 31)"},
        {"ddd", "the abbreviated localised day name (e.g. 'Mon' to 'Sun')"},
        {"dddd", "the long localised day name (e.g. 'Monday' to 'Sunday')"},
        {"M", "the month as number without a leading zero (1-12)"},
        {"MM", "the month as number with a leading zero (01-12)"},
        {"MMM", "the abbreviated localised month name (e.g. 'Jan' to 'Dec')"},
        {"MMMM", "the long localised month name (e.g. 'January' to 'December')"},
        {"yy", "the year as two digit number (00-99)"},
        {"yyyy", "the year as four digit number"},
        {QString(), QString()},
        {"h", "the hour without a leading zero (0 to 23 or 1 to 12 if AM/PM present)"},
        {"hh", "the hour with a leading zero (00 to 23 or 01 to 12 if AM/PM present)"},
        {"m", "the minute without a leading zero (0 to 59)"},
        {"mm", "the minute with a leading zero (00 to 59)"},
        {"s", "the whole second without a leading zero (0 to 59)"},
        {"ss", "the whole second with a leading zero where applicable (00 to 59)"},
    };
    QString html = QStringLiteral("<table border=\"0\"><tr><th>Expression</th><th>Output</th></tr>");
    for (const auto& row : rows)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(row.first.toHtmlEscaped(), row.second.toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

// The callers give each button its object name themselves after this returns.
QToolButton* rowButton(const QString& text, int glyph, QWidget* parent)
{
    QToolButton* button = iconButton(parent, QString(), glyph, Qt::ToolButtonTextUnderIcon);
    button->setText(text);
    return button;
}

} // namespace

// The order is the one the user sees in the boxes. The list is only a set of suggestions, since
// the boxes are editable and accept other formats.
QStringList ImportOptionsDialog::dateFormats()
{
    return {QStringLiteral("dd MM yyyy hh mm ss"),   QStringLiteral("MM dd yyyy hh mm ss"),
            QStringLiteral("yyyy MM dd hh mm ss"),   QStringLiteral("yyyy dd MM hh mm ss"),
            QStringLiteral("dd MMMM yyyy hh mm ss"), QStringLiteral("MMMM dd yyyy hh mm ss"),
            QStringLiteral("dd MMM yyyy hh mm ss"),  QStringLiteral("MMM dd yyyy hh mm ss")};
}

QStringList ImportOptionsDialog::languageKeys()
{
    // The meta enum lists its keys in the order of their declaration, hence the sort below, which
    // makes a long list easier to search by eye.
    const QMetaEnum languages = QMetaEnum::fromType<QLocale::Language>();
    QStringList keys;
    for (int i = 0; i < languages.keyCount(); ++i) keys << QString::fromLatin1(languages.key(i));
    std::sort(keys.begin(), keys.end());
    return keys;
}

ImportOptionsDialog::ImportOptionsDialog() : OstrelDialog(nullptr)
{
    setObjectName(QStringLiteral("ImportOptionsDialog"));
    QSettings settings;
    auto* layout = new QVBoxLayout(this);

    auto* stamps = new QGroupBox(tr("Timestamps"), this);
    auto* stampsLayout = new QFormLayout(stamps);
    m_agilentFormatBox = new QComboBox(stamps);
    m_agilentFormatBox->setObjectName(QStringLiteral("agilentFormatBox"));
    m_xSeriesFormatBox = new QComboBox(stamps);
    m_xSeriesFormatBox->setObjectName(QStringLiteral("xSeriesFormatBox"));
    const QString help = formatHelp();
    // The boxes must be editable before setCurrentText is called below: on a fixed box that call
    // only selects a matching entry, so a stored format outside the list would not be shown.
    for (QComboBox* box : {m_agilentFormatBox, m_xSeriesFormatBox}) {
        box->addItems(dateFormats());
        box->setEditable(true);
        box->setToolTip(help);
    }
    m_agilentFormatBox->setCurrentText(
        settings.value(QStringLiteral("agilentDateFormat"), QString::fromLatin1(kDefaultFormat)).toString());
    m_xSeriesFormatBox->setCurrentText(
        settings.value(QStringLiteral("xSeriesDateFormat"), QString::fromLatin1(kDefaultFormat)).toString());
    stampsLayout->addRow(tr("Agilent:"), m_agilentFormatBox);
    stampsLayout->addRow(tr("X Series II:"), m_xSeriesFormatBox);
    layout->addWidget(stamps);

    auto* machine = new QGroupBox(tr("Machine Name"), this);
    machine->setMaximumSize(300, 80);
    auto* machineLayout = new QFormLayout(machine);
    m_machineNameEdit = new QLineEdit(machine);
    m_machineNameEdit->setObjectName(QStringLiteral("machineNameEdit"));
    m_machineNameEdit->setClearButtonEnabled(true);
    QString name = settings.value(QStringLiteral("importMachineName"), QStringLiteral("default")).toString();
    // The default given to value() applies only when the key is missing, so a name stored as empty
    // text is caught here.
    if (name.isEmpty()) name = QStringLiteral("default");
    m_machineNameEdit->setText(name);
    machineLayout->addRow(tr("Machine Name:"), m_machineNameEdit);
    layout->addWidget(machine);

    auto* locale = new QGroupBox(tr("Data Locale"), this);
    auto* localeLayout = new QVBoxLayout(locale);
    m_localeBox = new QComboBox(locale);
    m_localeBox->setObjectName(QStringLiteral("localeBox"));
    m_localeBox->addItems(languageKeys());
    const int language = settings.value(QStringLiteral("ImportLocale"), int(QLocale::English)).toInt();
    // The language is stored as the number of its enum value. valueToKey returns null for a number
    // that matches no language, and the box then stays on the first key of the sorted list.
    const char* key = QMetaEnum::fromType<QLocale::Language>().valueToKey(language);
    if (key) m_localeBox->setCurrentText(QString::fromLatin1(key));
    localeLayout->addWidget(m_localeBox);
    layout->addWidget(locale);

    auto* buttons = new QWidget(this);
    buttons->setMaximumSize(300, 50);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addStretch();
    auto* cancel = rowButton(tr("Cancel"), 0xF00D, buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = rowButton(tr("Save"), 0xF00C, buttons);
    save->setObjectName(QStringLiteral("saveButton"));
    auto* saveImport = rowButton(tr("Save and import"), 0xF00C, buttons);
    saveImport->setObjectName(QStringLiteral("saveAndImportButton"));
    buttonsLayout->addWidget(cancel);
    buttonsLayout->addWidget(save);
    buttonsLayout->addWidget(saveImport);
    layout->addWidget(buttons);

    connect(saveImport, &QToolButton::clicked, this, &ImportOptionsDialog::saveAndImport);
    connect(save, &QToolButton::clicked, this, &ImportOptionsDialog::saveAndClose);
    // This connects a signal to a signal: the click is passed on as done() and nothing is stored.
    connect(cancel, &QToolButton::clicked, this, &ImportOptionsDialog::done);
}

void ImportOptionsDialog::saveSettings()
{
    QString machineName = m_machineNameEdit->text();
    // Names of fewer than two characters are stored as "default": "A" is replaced, "A1" is kept.
    // The text in the field itself is not changed.
    if (machineName.size() < 2) machineName = QStringLiteral("default");
    const QString languageKey = m_localeBox->currentText();
    // All four texts go into one arg call, so a "%2" typed into a field is not taken for a
    // placeholder.
    qDebug().noquote() << QStringLiteral("Here are the settings:\r%1\r%2\r%3\r%4")
                              .arg(m_agilentFormatBox->currentText(), m_xSeriesFormatBox->currentText(), machineName,
                                   languageKey);
    bool ok = false;
    int language = QMetaEnum::fromType<QLocale::Language>().keyToValue(languageKey.toLatin1().constData(), &ok);
    // An unknown key would give -1, so English is stored instead. Aliases share one number, so an
    // alias chosen here comes back as the first declared key of that number when the panel is next
    // built.
    if (!ok) language = int(QLocale::English);
    QSettings settings;
    settings.setValue(QStringLiteral("agilentDateFormat"), m_agilentFormatBox->currentText());
    settings.setValue(QStringLiteral("xSeriesDateFormat"), m_xSeriesFormatBox->currentText());
    settings.setValue(QStringLiteral("importMachineName"), machineName);
    settings.setValue(QStringLiteral("ImportLocale"), language);
}

void ImportOptionsDialog::saveAndClose()
{
    saveSettings();
    emit done();
}

void ImportOptionsDialog::saveAndImport()
{
    // The settings are stored before the import starts, so that they are in place while it runs.
    // The done signal follows only when importFile has returned.
    saveSettings();
    CommonUI::importFile();
    emit done();
}

void ImportOptionsDialog::focusOutEvent(QFocusEvent* event)
{
    // The panel lives in its host's menu and is shown again at the next press and hold, so it
    // must not delete itself as the base pop-up does.
    QWidget::focusOutEvent(event);
}
