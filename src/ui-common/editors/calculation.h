#pragma once

#include "helpers/settingdeclaration.h"
#include "ostrelui_global.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// One row of the channel calculator: the channel to make, the expression that gives its values and
// the type it gets (a value of OstrelPythonInterface::TimeSeriesDataType: 1 Input, 2 Intermediate,
// 4 Output). State (0 not evaluated, 1 succeeded, 2 failed) and message live only in memory.
struct OSTREL_UI_COMMON_EXPORT Calculation
{
    Calculation();
    Calculation(const Calculation& other);
    Calculation(Calculation&& other) noexcept;
    Calculation& operator=(const Calculation& other);
    Calculation& operator=(Calculation&& other) noexcept;
    ~Calculation();

    QString name = QStringLiteral("Channel name");
    QString expression = QStringLiteral("ChannelA + ChannelB");
    qint32 type = 2;
    qint32 state = 0;
    QString message;
};

// The calculations map ({"calculations": [{"name", "expression", "type"}, …]}) of the calculator, of
// calculation files and of the template step that runs them; one reader and one writer for all.
namespace calculations {

// Reader rules: no list gives no rows; an entry that is no map gives an empty row of type 0; missing
// texts are empty; "type" converts from a number (rounded) or a key text ("Input", "Intermediate",
// "Output"), anything else gives 0.
OSTREL_UI_COMMON_EXPORT QList<Calculation> fromMap(const QVariantMap& map);
// The declaration of that map as a template step's "Config" holds it: "calculations", a list of rows,
// each a "name" and an "expression" (texts) and a "type" ("Input", "Intermediate" or "Output", or its
// value 1, 2 or 4, as the writer writes it).
OSTREL_UI_COMMON_EXPORT SettingDeclaration declaration(const QString& key);
OSTREL_UI_COMMON_EXPORT QVariantMap toMap(const QList<Calculation>& rows);
// The type of a map entry or an edited cell by the rules above.
OSTREL_UI_COMMON_EXPORT qint32 typeFromVariant(const QVariant& value);

} // namespace calculations
