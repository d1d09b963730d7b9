/*
 * Drives QAQCModule through NameCheck, a small concrete subclass that builds a one-paragraph
 * report and records one warning when run. The tests call the inherited operations directly or by
 * name, then compare the getters with what the signals delivered. NameCheck counts its report
 * updates, so a test can tell an operation that rebuilds the report from one that leaves it alone.
 * Listeners run within the call that emits, so their counters can be read straight after it.
 */
#include "qaqc/qaqcmodule.h"

#include <QImage>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A check that reports a named thing from the data: a selection's name as the user typed it.
class NameCheck : public QAQCModule
{
public:
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return QStringLiteral("NameCheck"); }

    // clearReport emits reportChanged itself, with an empty report, while the push functions emit
    // nothing. The final emit is therefore needed to hand listeners the finished text, and one
    // update gives two signals: first empty, then complete.
    void updateReport() override
    {
        ++reports;
        clearReport();
        pushHtml(QStringLiteral("<p>"));
        // The subject goes through pushText so that its markup is escaped; the paragraph tags go
        // through pushHtml and stay tags.
        pushText(subject);
        pushHtml(QStringLiteral("</p>"));
        emit reportChanged(html());
    }
    // Old messages are dropped first so that a repeated run does not pile them up. The status is
    // set before the report is rebuilt and finished is emitted, so a listener that asks the module
    // for its status gets this run's result.
    void run() override
    {
        clearMessages();
        QAQCMessage m;
        m.text = QStringLiteral("checked ") + subject;
        m.level = WarningMessage;
        m_messages.append(m);
        emit message(m);
        m_status = SuccessWithWarnings;
        updateReport();
        emit finished(m_status);
    }

    // Holds both angle brackets and an ampersand, so a wrong escaping order shows: escaping the
    // ampersand last would turn &lt; into &amp;lt;.
    QString subject = QStringLiteral("Sample <b>&1</b>");
    int reports = 0;
};

// The image element pushFigure appends, taken apart again.
QImage imageOfElement(const QString& element)
{
    // The data part may be empty, and it cannot contain a quote, so text before the element or a
    // second element makes the match fail. A failed match and undecodable data both come back as a
    // null image.
    static const QRegularExpression form(
        QStringLiteral("^<img src=\"data:image/png;base64,([A-Za-z0-9+/=]*)\"/>$"));
    const QRegularExpressionMatch m = form.match(element);
    if (!m.hasMatch()) return QImage();
    return QImage::fromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG");
}

} // namespace

TEST(QAQCModuleTest, ANewModuleHasNotRunAndHoldsNothing)
{
    NameCheck module;
    EXPECT_EQ(module.status(), QAQCModule::NotRun);
    EXPECT_FALSE(module.isEnabled());
    EXPECT_FALSE(module.isPTAction());
    EXPECT_TRUE(module.html().isEmpty());
    EXPECT_TRUE(module.figures().isEmpty());
    EXPECT_TRUE(module.messages().isEmpty());
    EXPECT_TRUE(module.settings().isEmpty());
    // Both are null here, because NameCheck has no settings widget and does not override
    // PTsettingsWidget.
    EXPECT_EQ(module.PTsettingsWidget(), module.settingsWidget());
}

TEST(QAQCModuleTest, EnumerationsCarryTheirKeyNames)
{
    const QMetaEnum status = QMetaEnum::fromType<QAQCModule::Status>();
    EXPECT_STREQ(status.valueToKey(QAQCModule::SuccessWithAlerts), "SuccessWithAlerts");
    // The numbers are written out so that reordering the enumerators fails the test; keyToValue
    // would give -1 for an unknown key.
    EXPECT_EQ(status.keyToValue("Error"), 4);
    const QMetaEnum level = QMetaEnum::fromType<QAQCModule::MessageLevel>();
    EXPECT_EQ(level.keyToValue("AlertMessage"), 2);
}

TEST(QAQCModuleTest, AMessageMadeWithoutArgumentsIsInformationNow)
{
    const QDateTime before = QDateTime::currentDateTime();
    const QAQCModule::QAQCMessage m;
    EXPECT_FALSE(m.channel);
    EXPECT_FALSE(m.selection);
    EXPECT_FALSE(m.group);
    EXPECT_TRUE(m.text.isEmpty());
    EXPECT_EQ(m.level, QAQCModule::InformationMessage);
    EXPECT_GE(m.time, before);
    EXPECT_LE(m.time, QDateTime::currentDateTime());
}

TEST(QAQCModuleTest, SettingASettingUpdatesTheReportAndADefaultDoesNot)
{
    NameCheck module;
    module.setSetting("x", 1);
    EXPECT_EQ(module.reports, 1);
    // x already holds 1, so its default of 2 stays hidden; y has no value and reads as 3 at once.
    module.setDefaultSetting("x", 2);
    module.setDefaultSetting("y", 3);
    EXPECT_EQ(module.reports, 1);
    EXPECT_EQ(module.settings().value("x").toInt(), 1);
    EXPECT_EQ(module.settings().value("y").toInt(), 3);
    // A default declares its setting (as a script's module declares its own): once the map is
    // replaced, the declared keys it lacks read as their defaults.
    module.setSettings({{"z", true}});
    // The whole replacement counts as one update. The 1 set for x went with the old map, so its
    // default of 2 now shows.
    EXPECT_EQ(module.reports, 2);
    EXPECT_EQ(module.settings(), (QVariantMap{{"x", 2}, {"y", 3}, {"z", true}}));
}

TEST(QAQCModuleTest, CallsByNameGoThroughTheModulesOwnOperations)
{
    NameCheck module;
    ASSERT_TRUE(QMetaObject::invokeMethod(&module, "setSetting", Q_ARG(QString, "x"), Q_ARG(QVariant, 5)));
    EXPECT_EQ(module.reports, 1);
    // NameCheck has no Q_OBJECT of its own, so the name is found in the base class and the virtual
    // call then reaches the override.
    ASSERT_TRUE(QMetaObject::invokeMethod(&module, "run"));
    EXPECT_EQ(module.status(), QAQCModule::SuccessWithWarnings);
    QVariantMap settings;
    ASSERT_TRUE(QMetaObject::invokeMethod(&module, "settings", Q_RETURN_ARG(QVariantMap, settings)));
    EXPECT_EQ(settings.value("x").toInt(), 5);
}

TEST(QAQCModuleTest, SettingsSurviveJsonWithoutAReportUpdate)
{
    NameCheck first;
    first.setSettings({{"name", "G_NIST612"}, {"count", 3}, {"on", true}});
    // The stale key shows that settingsToJson replaces the object's content instead of merging
    // into it.
    QJsonObject json{{"stale", 1}};
    first.settingsToJson(json);
    EXPECT_FALSE(json.contains("stale"));

    NameCheck second;
    second.loadSettings(json);
    EXPECT_EQ(second.reports, 0);
    const QVariantMap s = second.settings();
    // QVariantMap sorts its keys, hence not the order in which they were set.
    EXPECT_EQ(s.keys(), (QStringList{"count", "name", "on"}));
    EXPECT_EQ(s.value("name").toString(), QStringLiteral("G_NIST612"));
    EXPECT_EQ(s.value("count").type(), QVariant::Double); // numbers come back as doubles
    EXPECT_EQ(s.value("count").toDouble(), 3.0);
    EXPECT_TRUE(s.value("on").toBool());
}

TEST(QAQCModuleTest, RunKeepsStatusMessagesAndEscapedReport)
{
    NameCheck module;
    int finished = 0;
    QAQCModule::Status finishedWith = QAQCModule::NotRun;
    QObject::connect(&module, &QAQCModule::finished, [&](QAQCModule::Status s) {
        ++finished;
        finishedWith = s;
    });
    module.run();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(finishedWith, QAQCModule::SuccessWithWarnings);
    EXPECT_EQ(module.status(), QAQCModule::SuccessWithWarnings);
    ASSERT_EQ(module.messages().size(), 1);
    EXPECT_EQ(module.messages().first().level, QAQCModule::WarningMessage);
    // Text from the data is escaped; the module's own markup is not.
    EXPECT_EQ(module.html(), QStringLiteral("<p>Sample &lt;b&gt;&amp;1&lt;/b&gt;</p>"));
    module.clearMessages();
    EXPECT_TRUE(module.messages().isEmpty());
}

TEST(QAQCModuleTest, AFigureBecomesOnePngImageElementWithoutReportSignal)
{
    NameCheck module;
    int changes = 0;
    QObject::connect(&module, &QAQCModule::reportChanged, [&changes]() { ++changes; });
    // The earlier paragraph shows that a figure is appended; its 13 characters are cut off below
    // to leave the image element alone.
    module.pushHtml("<p>before</p>");
    QPixmap pixel(1, 1);
    pixel.fill(QColor(200, 10, 30));
    module.pushFigure(pixel);

    ASSERT_TRUE(module.html().startsWith("<p>before</p>"));
    const QString element = module.html().mid(QStringLiteral("<p>before</p>").size());
    const QImage decoded = imageOfElement(element);
    ASSERT_FALSE(decoded.isNull()) << element.toStdString();
    EXPECT_EQ(decoded.size(), QSize(1, 1));
    EXPECT_EQ(QColor(decoded.pixel(0, 0)), QColor(200, 10, 30));
    EXPECT_EQ(module.figures().size(), 1);
    EXPECT_EQ(changes, 0);
}

TEST(QAQCModuleTest, AnImageIsEmbeddedLikeAFigure)
{
    NameCheck module;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 255));
    module.pushImage(image);
    const QImage decoded = imageOfElement(module.html());
    ASSERT_EQ(decoded.size(), QSize(3, 2));
    // The last pixel of the 3 by 2 image, compared exactly because PNG is lossless.
    EXPECT_EQ(QColor(decoded.pixel(2, 1)), QColor(0, 128, 255));
    ASSERT_EQ(module.figures().size(), 1);
    EXPECT_EQ(module.figures().first().size(), QSize(3, 2));
}

TEST(QAQCModuleTest, ANullPictureGivesAnEmptyDataPart)
{
    NameCheck module;
    module.pushFigure(QPixmap());
    // Compared as text, since a decoded null image could not be told from a malformed element.
    EXPECT_EQ(module.html(), QStringLiteral("<img src=\"data:image/png;base64,\"/>"));
}

TEST(QAQCModuleTest, ClearingTheReportDropsFiguresAndSignalsOnce)
{
    NameCheck module;
    QPixmap pixel(1, 1);
    pixel.fill(Qt::black);
    module.pushFigure(pixel);
    module.pushFigure(pixel);
    QStringList reports;
    QObject::connect(&module, &QAQCModule::reportChanged,
                     [&reports](const QString& html) { reports.append(html); });
    module.clearReport();
    EXPECT_TRUE(module.html().isEmpty());
    EXPECT_TRUE(module.figures().isEmpty());
    // A list with one empty string, not an empty list: one signal, carrying the cleared report.
    EXPECT_EQ(reports, QStringList{QString()});
}

TEST(QAQCModuleTest, InvalidatingTheReportKeepsTheFigures)
{
    NameCheck module;
    QPixmap pixel(1, 1);
    pixel.fill(Qt::black);
    module.pushFigure(pixel);
    QStringList reports;
    QObject::connect(&module, &QAQCModule::reportChanged,
                     [&reports](const QString& html) { reports.append(html); });
    // The notice replaces the image element in the text, yet the stored figure stays, unlike with
    // clearReport.
    module.invalidateReport();
    const QString notice = QStringLiteral("This report is blank because a DRS started to run, but failed.");
    EXPECT_EQ(module.html(), notice);
    EXPECT_EQ(reports, QStringList{notice});
    EXPECT_EQ(module.figures().size(), 1);
}

TEST(QAQCModuleTest, FlagsAreKept)
{
    NameCheck module;
    // Both flags start out false, so the true values below come from these setters.
    module.setEnabled(true);
    module.setPTAction(true);
    EXPECT_TRUE(module.isEnabled());
    EXPECT_TRUE(module.isPTAction());
}
