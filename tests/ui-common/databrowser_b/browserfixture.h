/*
 * Prepares the application-wide session for GoogleTest cases that drive the browser, and gives
 * them helpers to fill groups and read back the outcome. SetUp replaces the session, then creates
 * the groups and series in its data manager, processing events before and after so that queued
 * reactions are handled before the case starts. Cases then add selections, arm an answer for a
 * modal box, act, and compare group contents or log messages as text. The session, undo stack and
 * log are reached through global accessors rather than owned by the fixture.
 */
#pragma once

// A fresh session per case: a baseline group "Base", sample groups "A" and "B", a "TotalBeam"
// channel sampled once a second from 0 to 999 s (so the selection check has points to count) and
// one input channel "Cu63".

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/logentry.h"
#include "ostreltypes.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "../uitesthelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>

#include <gtest/gtest.h>

class BrowserFixture : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A failure here returns from SetUp at once; GoogleTest then skips the test body but still
        // runs TearDown, which therefore uses none of the members set below.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        data = Session().data();
        base = data->createSelectionGroup(QStringLiteral("Base"), SelectionGroup::sgBaseline);
        a = data->createSelectionGroup(QStringLiteral("A"), SelectionGroup::sgSample);
        b = data->createSelectionGroup(QStringLiteral("B"), SelectionGroup::sgSample);
        OstrelArray times(1000);
        OstrelArray values(1000);
        // Samples fall on whole seconds, so a range such as 10.2 to 10.8 holds none.
        for (int i = 0; i < 1000; ++i) {
            times[i] = i;
            values[i] = 100;
        }
        data->registerTimeSeries(TimeSeriesData::tsIntermediate,
                                 QSharedPointer<TimeSeriesData>::create(
                                     OstrelTotalBeamName, TimeSeriesData::tsIntermediate,
                                     QSharedPointer<OstrelArray>::create(times), QSharedPointer<OstrelArray>::create(values)),
                                 false);
        data->registerTimeSeries(TimeSeriesData::tsInput,
                                 QSharedPointer<TimeSeriesData>::create(
                                     QStringLiteral("Cu63"), TimeSeriesData::tsInput,
                                     QSharedPointer<OstrelArray>::create(times), QSharedPointer<OstrelArray>::create(values)),
                                 false);
        ostreltest::processEvents();
    }

    void TearDown() override
    {
        // QUndoStack::clear deletes the commands without undoing them, so the edits of a case stay
        // in its session.
        CUI().undoStack()->clear();
        ostreltest::processEvents();
    }

    static QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& group, double start, double end,
                                         const QString& name)
    {
        auto s = QSharedPointer<Selection>::create(group, start, end);
        // The name is set before the selection joins the group, so anything reacting to the
        // addition already sees it.
        s->setName(name);
        group->addSelection(s);
        return s;
    }

    // "name[start,end]" of each selection of the group, in its order.
    static QString contents(const QSharedPointer<SelectionGroup>& group)
    {
        QStringList parts;
        // Selections s1 from 10 to 20 and s2 from 30 to 40.5 give "s1[10,20] s2[30,40.5]"; an
        // empty group gives an empty string.
        for (const auto& s : group->selections())
            parts << QStringLiteral("%1[%2,%3]").arg(s->name()).arg(s->startTimestamp()).arg(s->endTimestamp());
        return parts.join(QLatin1Char(' '));
    }

    // The messages logged since the mark.
    static QStringList logSince(unsigned long mark)
    {
        QStringList out;
        // The mark is the entry count taken before the action: with mark 3 and 5 entries, those at
        // index 3 and 4 are returned. A mark at or past the end gives an empty list.
        const auto entries = OvLog().entries();
        for (int i = int(mark); i < entries.size(); ++i) out << entries[i]->message();
        return out;
    }

    // Clicks the button of the next message box that has the standard button.
    static void answerNextBox(QMessageBox::StandardButton button)
    {
        // Call this before the action that opens the box, because a modal exec blocks its caller.
        // The button is captured by value since the handler can outlive this call.
        uitest::onNextModal([button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                // QMessageBox::button returns null when the box lacks that button; rejecting it
                // then ends the modal loop instead of leaving the case hanging.
                if (QAbstractButton* b = box->button(button)) b->click();
                else box->reject();
            } else if (auto* d = qobject_cast<QDialog*>(w)) {
                // Other dialogs are dismissed too, for the same reason.
                d->reject();
            }
        });
    }

    // Borrowed from the session and fetched after newSession; the fixture never deletes it.
    DataManager* data = nullptr;
    QSharedPointer<SelectionGroup> base;
    QSharedPointer<SelectionGroup> a;
    QSharedPointer<SelectionGroup> b;
};
