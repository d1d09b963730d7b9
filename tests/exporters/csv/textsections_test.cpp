#include "textsections.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

// Times are written digit for digit as Qt's own formatting of "yyyy-MM-dd hh:mm:ss.zzz" gives them, the
// reference here: in every zone, at the ends of the four-digit years, on either side of them, and for
// invalid times.
TEST(TextSectionsTest, TimesReadAsQtsFormatGivesThem)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime cases[] = {
        QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1, 367), Qt::UTC),
        QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1, 367), Qt::LocalTime),
        QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 0), Qt::UTC),
        QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1000, 1, 1), QTime(9, 5, 7, 40), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 5), Qt::UTC),
        QDateTime(QDate(999, 12, 31), QTime(1, 2, 3, 4), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(1, 2, 3, 4), Qt::UTC),
        QDateTime(QDate(-44, 3, 15), QTime(12, 0, 0, 0), Qt::UTC),
        // A summer time in a zone of its own, and the hour the clocks go back.
        QDateTime(QDate(2021, 7, 1), QTime(8, 30, 0, 250), berlin),
        QDateTime::fromMSecsSinceEpoch(1635641400123LL, berlin),
        QDateTime::fromMSecsSinceEpoch(1446131161367LL),
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime(),
        QDateTime(QDate(2015, 2, 30), QTime(1, 0), Qt::UTC),
    };
    for (const QDateTime& time : cases) {
        SCOPED_TRACE(time.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(TextSections::timeText(time), time.toString(format));
    }
}
