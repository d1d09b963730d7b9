/*
 * Turns both texts into UTF-8 lines, has dtl compare them and returns the printed hunks as one
 * string.
 */
#include "helpers/textdiff.h"

#include <QStringList>

#include <dtl/dtl.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {
std::vector<std::string> linesOf(const QString& text)
{
    std::vector<std::string> lines;
    // "a\n" gives "a" and "", so a text that lacks only the final newline still differs.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts))
        lines.push_back(line.toStdString());
    return lines;
}
} // namespace

namespace OstrelHelpers {

QString textDiff(const QString& a, const QString& b)
{
    dtl::Diff<std::string, std::vector<std::string>> diff(linesOf(a), linesOf(b));
    diff.onHuge();
    diff.compose();
    // Groups the edit script that compose() built, so it must run after it and before printing.
    diff.composeUnifiedHunks();
    std::ostringstream out;
    diff.printUnifiedFormat(out);
    return QString::fromStdString(out.str());
}

} // namespace OstrelHelpers
