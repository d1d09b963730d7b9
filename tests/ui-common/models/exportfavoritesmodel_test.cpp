/*
 * Checks ExportFavoritesModel against JSON lists kept in the settings under "export/favorites". A
 * test fills the store first and then builds the model, which shows the favourites with the latest
 * use on top. Edits made through the model are checked on its rows and, for a rename, also in the
 * rewritten settings text, which runs in the opposite order. The settings key and the
 * application's undo stack outlive a single test, so the fixture clears both.
 */
#include "modeltesting.h"

#include "models/exportfavoritesmodel.h"
#include "../uitesthelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QUndoStack>

namespace {

// Dates are passed on unchecked, so a test can give an unreadable lastUsed on purpose. The created
// date is fixed, which lets a test check that it survives a rewrite of the store.
QJsonObject favourite(const QString& name, const QString& lastUsed, int type = 1, const QVariantMap& options = {})
{
    return QJsonObject{{"name", name},
                       {"lastUsed", lastUsed},
                       {"created", "01/01/2023 08:00:00"},
                       {"type", type},
                       {"config", QJsonObject::fromVariantMap(options)}};
}

void store(const QJsonArray& array)
{
    QSettings().setValue("export/favorites", QJsonDocument(array).toJson(QJsonDocument::Indented));
}

// Reads through configAtIndex, since the display role holds a whole ExportConfig and not a text.
// The placeholder row of an empty model would show up here as one empty name.
QStringList rowNames(const ExportFavoritesModel& model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r) names << model.configAtIndex(model.index(r)).name;
    return names;
}

// The names of the stored list in stored order, as Python's json module reads them.
QStringList storedNamesByPython()
{
    const QByteArray text = QSettings().value("export/favorites").toByteArray();
    QProcess python;
    python.start("/usr/bin/python3", {"-c", "import json,sys; print('|'.join(e['name'] for e in json.load(sys.stdin)))"});
    python.waitForStarted();
    python.write(text);
    // json.load reads up to end of file, so without closing the channel Python would wait for more
    // input until the timeout below runs out.
    python.closeWriteChannel();
    python.waitForFinished(20000);
    // trimmed() drops the newline added by print, while an empty first name survives as a leading
    // '|'. A name containing '|' would come back as two.
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('|');
}

class Favourites : public ::testing::Test
{
public:
    void SetUp() override { QSettings().remove("export/favorites"); }
    void TearDown() override
    {
        // A deletion leaves its command on the application-wide stack, and the model of the test
        // body is already destroyed when this runs.
        CUI().undoStack()->clear();
        QSettings().remove("export/favorites");
    }
};

TEST_F(Favourites, EmptyStoreGivesOnePlaceholderRow)
{
    // The null array stands for a missing key and relies on SetUp having removed it. The others
    // are text that is not JSON, a bare number, and an object where a list is expected.
    for (const QByteArray& stored : {QByteArray(), QByteArray("not json"), QByteArray("42"), QByteArray("{\"a\": 1}")}) {
        if (!stored.isNull()) QSettings().setValue("export/favorites", stored);
        ExportFavoritesModel model;
        modeltest::CheckedModel checked(&model);
        EXPECT_EQ(model.rowCount(), 1) << stored.constData();
        EXPECT_FALSE(model.index(0).data().isValid());
        EXPECT_FALSE(model.index(0).data(Qt::ToolTipRole).isValid());
        EXPECT_TRUE(model.configAtIndex(model.index(0)).name.isEmpty());
        // The placeholder has no favourite behind it, so a rename must be refused.
        EXPECT_FALSE(model.setData(model.index(0), "x"));
    }
}

TEST_F(Favourites, NewestFirstOnScreenAscendingWhenWrittenAndNothingLost)
{
    // The list is out of order on purpose. The number 5 is no object and still becomes a
    // favourite, with an empty name and type 0, and "odd date" uses another format than
    // dd/MM/yyyy.
    store({favourite("first", "01/02/2023 10:00:00"), favourite("newest", "05/02/2023 09:00:00"),
           favourite("middle", "03/02/2023 12:00:00"), favourite("twin", "03/02/2023 12:00:00"), QJsonValue(5),
           favourite("odd date", "2023-02-04 10:00:00")});
    ExportFavoritesModel model;
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Favourites");
    // Two without a readable date sort first (oldest); the twins keep their stored order and get
    // stamps of their own.
    EXPECT_EQ(rowNames(model), (QStringList{"newest", "twin", "middle", "first", "odd date", ""}));
    // "middle" keeps 12:00:00, and "twin", stored after it with the same time, moves one second
    // on. Being later, it stands above "middle".
    EXPECT_EQ(model.configAtIndex(model.index(1)).lastUsed,
              QDateTime::fromString("03/02/2023 12:00:01", "dd/MM/yyyy hh:mm:ss"));
    const ExportConfig bad = model.configAtIndex(model.index(5));
    EXPECT_EQ(bad.type, 0);
    EXPECT_TRUE(bad.config.isEmpty());
    EXPECT_EQ(model.index(0).data().value<ExportConfig>().name, "newest");

    // Rename in place: only the edit role, the store rewritten with every favourite.
    EXPECT_FALSE(model.setData(model.index(1), "renamed", Qt::DisplayRole));
    // setData defaults to the edit role, the one accepted here. The row must not move, as the last
    // use stays the same.
    ASSERT_TRUE(model.setData(model.index(1), "renamed"));
    // Written oldest first, row 1 of six becomes the fifth name. The entry made from the number 5
    // is written too, as the leading empty name.
    EXPECT_EQ(storedNamesByPython(), (QStringList{"", "odd date", "first", "middle", "renamed", "newest"}));
    ExportFavoritesModel again;
    EXPECT_EQ(again.rowCount(), 6);
    EXPECT_EQ(again.configAtIndex(again.index(1)).created, QDateTime::fromString("01/01/2023 08:00:00", "dd/MM/yyyy hh:mm:ss"));
}

TEST_F(Favourites, ToolTipsNameTheKindAndFormats)
{
    // Dates ascend through the list, so the rows, and the tips below, run backwards from "other"
    // to "both". Type 9 gives no export type line, and an option set to false, such as stats,
    // gives no text.
    store({favourite("<b>both</b>", "01/02/2023 10:00:00", 1, {{"excel", true}, {"csv", true}, {"stats", false}}),
           favourite("csv only", "02/02/2023 10:00:00", 1, {{"csv", true}, {"timeseries", true}}),
           favourite("plain", "03/02/2023 10:00:00", 1), favourite("script", "04/02/2023 10:00:00", 2),
           favourite("online", "05/02/2023 10:00:00", 4), favourite("other", "06/02/2023 10:00:00", 9)});
    ExportFavoritesModel model;
    const QStringList tips{
        "other<br>",
        "online<br>Export type: ostrel Online<br>",
        "script<br>Export type: script<br>",
        "plain<br>Export type: file<br>",
        "csv only<br>Export type: file<br>Format: csv<br>Time-series export: true<br>",
        "&lt;b&gt;both&lt;/b&gt;<br>Export type: file<br>Format: Excel & csv<br>",
    };
    for (int r = 0; r < tips.size(); ++r) EXPECT_EQ(model.index(r).data(Qt::ToolTipRole).toString(), tips.at(r)) << r;
}

TEST_F(Favourites, AppendUpdateAndUndoableDelete)
{
    store({favourite("a", "01/02/2023 10:00:00"), favourite("b", "02/02/2023 10:00:00")});
    ExportFavoritesModel model;
    modeltest::CheckedModel checked(&model);
    ExportConfig c;
    c.name = "c";
    c.type = 2;
    c.lastUsed = QDateTime::fromString("03/02/2023 10:00:00", "dd/MM/yyyy hh:mm:ss");
    model.appendConfig(c);
    EXPECT_EQ(rowNames(model), (QStringList{"c", "b", "a"}));
    // A further favourite made in the same second (a rename to a new name, say) is one more, with a
    // stamp of its own: it never replaces the other.
    c.name = "c again";
    model.appendConfig(c);
    EXPECT_EQ(rowNames(model), (QStringList{"c again", "c", "b", "a"})) << "the same last use replaces nothing";
    EXPECT_NE(model.configAtIndex(model.index(0)).lastUsed, model.configAtIndex(model.index(1)).lastUsed);
    // Editing the newer one changes that one only.
    ExportConfig newer = model.configAtIndex(model.index(0));
    // The copy keeps its own lastUsed, just shown to differ between the two rows, while its name
    // no longer matches the stored one.
    newer.name = "c edited";
    model.updateConfig(newer);
    EXPECT_EQ(rowNames(model), (QStringList{"c edited", "c", "b", "a"}));
    model.deleteConfig(model.configAtIndex(model.index(0)));
    // Clearing the stack destroys the delete command without undoing it, so "c edited" has to stay
    // gone.
    CUI().undoStack()->clear();
    EXPECT_EQ(rowNames(model), (QStringList{"c", "b", "a"}));
    ExportConfig b = model.configAtIndex(model.index(1));
    b.name = "b2";
    model.updateConfig(b);
    EXPECT_EQ(rowNames(model), (QStringList{"c", "b2", "a"}));

    // Created only now, so that resets from the earlier edits are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.deleteConfig(model.configAtIndex(model.index(1)));
    EXPECT_EQ(rowNames(model), (QStringList{"c", "a"}));
    EXPECT_GE(resets.size(), 1);
    // The favourite returns to the middle row, where its date puts it, and with the edited name
    // "b2".
    CUI().undoStack()->undo();
    EXPECT_EQ(rowNames(model), (QStringList{"c", "b2", "a"})) << "undo puts it back";
}

TEST_F(Favourites, TenThousandFavourites)
{
    QJsonArray many;
    const QDateTime start = QDateTime::fromString("01/01/2020 00:00:00", "dd/MM/yyyy hh:mm:ss");
    // i / 2 gives each second two favourites: f0 and f1 share second 0, f9998 and f9999 second
    // 4999. Moving f1 one second on, as with the twins above, lands it on the second of f2 and f3,
    // so one clash can lead to the next.
    for (int i = 0; i < 10000; ++i)
        many.append(favourite(QString("f%1").arg(i), start.addSecs(i / 2).toString("dd/MM/yyyy hh:mm:ss")));
    store(many);
    ExportFavoritesModel model;
    EXPECT_EQ(model.rowCount(), 10000) << "favourites used in the same second are all kept";
    EXPECT_EQ(model.configAtIndex(model.index(0)).name, "f9999");
}

} // namespace
