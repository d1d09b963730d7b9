#include "dmtesthelpers.h"

#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

#include <QJsonArray>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Ends the test program when the guarded work does not return in time: a deadlock would otherwise
// hang the run for ever.
class HangGuard
{
public:
    HangGuard(std::chrono::seconds limit, std::string what)
        : m_watch([this, limit, what = std::move(what)] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_returned; })) {
                std::fprintf(stderr, "hang: %s did not return within %lld s\n", what.c_str(),
                             static_cast<long long>(limit.count()));
                std::_Exit(1);
            }
        })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_returned = true;
        }
        m_done.notify_all();
        m_watch.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_returned = false;
    std::thread m_watch;
};

// Every property a class declares to Qt (its own and its bases').
QStringList declaredProperties(const QMetaObject& meta)
{
    QStringList names;
    for (int i = 0; i < meta.propertyCount(); ++i)
        names << QString::fromLatin1(meta.property(i).name());
    return names;
}

// The state of one channel, one group and one selection in it.
QJsonObject smallState()
{
    DataManager* dm = Session().data();
    dm->reset();
    const OstrelArray time = 1.6e9 + arma::regspace<OstrelArray>(0, 9);
    OstrelArray u = arma::linspace<OstrelArray>(1, 10, 10);
    QHash<QString, OstrelArray*> data{{"U238", &u}};
    EXPECT_TRUE(dm->addRawDataToInputData("run", {"U238"}, data, &time, QDateTime::fromSecsSinceEpoch(1600000000),
                                          QDateTime::fromSecsSinceEpoch(1600000009), 10, "M"));
    const auto group = dm->createSelectionGroup("Spots", SelectionGroup::sgSample);
    group->addSelection(QSharedPointer<Selection>::create(group, time[2], time[5]));
    const QJsonObject json = dm->write();
    dm->reset();
    return json;
}

// The state with one more entry in the "Properties" of a record: the record list's first element,
// or, for a selection, the first selection of the first group.
QJsonObject withProperty(QJsonObject state, const QString& list, bool selection, const QString& key,
                         const QJsonValue& value)
{
    QJsonArray records = state.value(list).toArray();
    QJsonObject record = records.first().toObject();
    QJsonObject* target = &record;
    QJsonArray selections;
    QJsonObject first;
    if (selection) {
        selections = record.value(QStringLiteral("Selections")).toArray();
        first = selections.first().toObject();
        target = &first;
    }
    QJsonObject properties = target->value(QStringLiteral("Properties")).toObject();
    properties.insert(key, value);
    target->insert(QStringLiteral("Properties"), properties);
    if (selection) {
        selections.replace(0, first);
        record.insert(QStringLiteral("Selections"), selections);
    }
    records.replace(0, record);
    state.insert(list, records);
    return state;
}

} // namespace

TEST(DeclaredProperties, StatesWithAPropertyNamedLikeADeclaredOneAreRestored)
{
    // Such keys once made the record call its own setter while holding its lock: the read never returned.
    const QJsonObject state = smallState();
    ASSERT_FALSE(state.value("Inputs").toArray().isEmpty());
    ASSERT_FALSE(state.value("Selection Groups").toArray().isEmpty());
    struct Record {
        const char* list;
        bool selection;
        const QMetaObject* meta;
    };
    const Record records[] = {
        {"Inputs", false, &TimeSeriesData::staticMetaObject},
        {"Selection Groups", false, &SelectionGroup::staticMetaObject},
        {"Selection Groups", true, &Selection::staticMetaObject},
    };
    DataManager* dm = Session().data();
    for (const Record& r : records) {
        for (const QString& key : declaredProperties(*r.meta)) {
            for (const QJsonValue& value : {QJsonValue(QStringLiteral("x")), QJsonValue(2.0)}) {
                SCOPED_TRACE(std::string(r.meta->className()) + " " + key.toStdString() + " "
                             + value.toVariant().toString().toStdString());
                const QJsonObject hostile = withProperty(state, QLatin1String(r.list), r.selection, key, value);
                {
                    HangGuard guard(std::chrono::seconds(10), std::string(r.meta->className()) + " " + key.toStdString());
                    try {
                        dm->read(hostile);
                    } catch (const std::exception&) {
                        // Refusing the value is fine; hanging is not.
                    }
                }
                dm->reset();
            }
        }
    }
}

TEST(DeclaredProperties, ADeclaredNameGoesThroughItsSetterOutsideTheLock)
{
    DataManager dm;
    const auto group = QSharedPointer<SelectionGroup>::create(&dm, QStringLiteral("G"), SelectionGroup::sgSample);
    auto selection = QSharedPointer<Selection>::create(group, 1.6e9, 1.6e9 + 10);
    {
        HangGuard guard(std::chrono::seconds(10), "Selection::setProperty(\"name\")");
        selection->setProperty(QStringLiteral("name"), QStringLiteral("Spot 1"));
        selection->setProperty(QStringLiteral("comment"), QStringLiteral("rim"));
        EXPECT_EQ(selection->property(QStringLiteral("name")).toString(), QStringLiteral("Spot 1"));
    }
    EXPECT_EQ(selection->name(), QStringLiteral("Spot 1"));
    EXPECT_EQ(selection->comment(), QStringLiteral("rim"));
}
