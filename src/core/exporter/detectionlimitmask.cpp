/*
 * Finds what an export cell shows for a mean below its detection limit: the numbers are put into
 * the mask text, and the result is tried as arithmetic. DetectionLimitMask::apply() passes that
 * text to ArithmeticExpression::evaluate(), which hands it to a new Parser. The parser works by
 * recursive descent, from sums through products and powers down to numbers and parentheses, and
 * computes while it reads. An empty optional at one level ends the levels above it too, and the
 * cell then keeps the text.
 */
#include "exporter/detectionlimitmask.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// Python refuses deeper nesting of parentheses.
constexpr int kMaxDepth = 200;

// Serves a single run(): the position only moves forward, and a failure leaves position and depth
// as they were at that point. The text is only viewed, so it must outlive the parser.
class Parser
{
public:
    explicit Parser(QStringView text) : m_text(text) {}

    std::optional<double> run()
    {
        // Leading white space, line breaks included, is no part of the expression.
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        const std::optional<double> v = expression();
        if (!v)
            return std::nullopt;
        skipSpace();
        // The rules stop without complaint at the first character they cannot use, so this check
        // is what rejects "3 ppm": expression() gives 3 and the position stays at "p".
        if (m_pos != m_text.size())
            return std::nullopt;
        return v;
    }

private:
    // At the end this is the null character, which matches no operator, digit or parenthesis, so
    // callers can compare without a bounds check.
    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }

    void skipSpace()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            // Line breaks continue an expression only inside parentheses, or end it.
            const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r');
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f') ||
                (lineBreak && (m_depth > 0 || onlySpaceFollows())))
                ++m_pos;
            else
                break;
        }
    }

    bool onlySpaceFollows() const
    {
        for (int i = m_pos; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (!c.isSpace())
                return false;
        }
        return true;
    }

    // Whether the text continues with op at the current position.
    bool at(const char* op) const
    {
        const int n = int(qstrlen(op));
        if (m_pos + n > m_text.size())
            return false;
        for (int i = 0; i < n; ++i) {
            if (m_text.at(m_pos + i) != QLatin1Char(op[i]))
                return false;
        }
        return true;
    }

    bool accept(const char* op)
    {
        skipSpace();
        if (!at(op))
            return false;
        m_pos += int(qstrlen(op));
        return true;
    }

    // expression := term (("+" | "-") term)*
    std::optional<double> expression()
    {
        std::optional<double> acc = term();
        while (acc) {
            skipSpace();
            const QChar c = peek();
            if (c != QLatin1Char('+') && c != QLatin1Char('-'))
                break;
            ++m_pos;
            const std::optional<double> rhs = term();
            if (!rhs)
                return std::nullopt;
            // Folding into acc at once groups from the left: "10-4-3" becomes 6, then 3.
            acc = c == QLatin1Char('+') ? *acc + *rhs : *acc - *rhs;
        }
        return acc;
    }

    // term := factor (("*" | "/") factor)*, where "*" is not the start of "**"
    std::optional<double> term()
    {
        std::optional<double> acc = factor();
        while (acc) {
            skipSpace();
            const QChar c = peek();
            if (c == QLatin1Char('*') && !at("**")) {
                ++m_pos;
                const std::optional<double> rhs = factor();
                if (!rhs)
                    return std::nullopt;
                acc = *acc * *rhs;
            } else if (c == QLatin1Char('/') && !at("//")) {
                ++m_pos;
                const std::optional<double> rhs = factor();
                if (!rhs || *rhs == 0.0)
                    return std::nullopt; // Python raises ZeroDivisionError
                acc = *acc / *rhs;
            } else {
                break;
            }
        }
        return acc;
    }

    // The unary signs in front of a power; counted, so that a long run of signs needs no recursion.
    double signs()
    {
        double sign = 1.0;
        for (;;) {
            skipSpace();
            const QChar c = peek();
            if (c == QLatin1Char('-'))
                sign = -sign;
            else if (c != QLatin1Char('+'))
                return sign;
            ++m_pos;
        }
    }

    // factor := ("+" | "-")* power ; power := primary ("**" factor)?
    // A chain a ** -b ** c is a ** (-(b ** c)): gathered left to right, folded from the right.
    std::optional<double> factor()
    {
        const double outer = signs();
        // exponentSigns[i] is the sign in front of bases[i + 1], so this list is one shorter. The
        // sign before the first base stays in outer, because it applies to the finished power.
        std::vector<double> bases;
        std::vector<double> exponentSigns;
        std::optional<double> p = primary();
        if (!p)
            return std::nullopt;
        bases.push_back(*p);
        while (accept("**")) {
            exponentSigns.push_back(signs());
            p = primary();
            if (!p)
                return std::nullopt;
            bases.push_back(*p);
        }
        double acc = bases.back();
        // "2**-2**2" gathers the bases 2, 2, 2 and the signs -1, 1: acc starts at 2, becomes 2**2
        // = 4, then 2**-4 = 0.0625. A lone base skips the loop.
        for (size_t i = bases.size() - 1; i-- > 0;) {
            const double base = bases[i];
            const double exponent = exponentSigns[i] * acc;
            if (base == 0.0 && exponent < 0.0)
                return std::nullopt; // Python raises ZeroDivisionError
            acc = std::pow(base, exponent);
            if (!std::isfinite(acc))
                return std::nullopt; // overflow, or a complex result in Python
        }
        return outer * acc;
    }

    // primary := number | "(" expression ")"
    std::optional<double> primary()
    {
        skipSpace();
        if (peek() == QLatin1Char('(')) {
            // Each open parenthesis adds another round of expression(), term(), factor() and
            // primary() to the call stack, and the limit bounds that: 200 may be open, the next is
            // refused.
            if (m_depth >= kMaxDepth)
                return std::nullopt;
            ++m_pos;
            // Raised before the inner expression is read, so that skipSpace() passes over line
            // breaks inside it, and lowered only once the closing parenthesis is consumed.
            ++m_depth;
            const std::optional<double> v = expression();
            skipSpace();
            if (!v || peek() != QLatin1Char(')'))
                return std::nullopt;
            ++m_pos;
            --m_depth;
            return v;
        }
        return number();
    }

    std::optional<double> number()
    {
        const int start = m_pos;
        int intDigits = 0;
        int fracDigits = 0;
        // isDigit() also accepts the digits of other scripts; the limit of 128 keeps to 0 to 9, so
        // the conversion to Latin-1 below loses nothing.
        while (peek().isDigit() && peek().unicode() < 128) {
            ++m_pos;
            ++intDigits;
        }
        bool point = false;
        if (peek() == QLatin1Char('.')) {
            point = true;
            ++m_pos;
            while (peek().isDigit() && peek().unicode() < 128) {
                ++m_pos;
                ++fracDigits;
            }
        }
        if (intDigits + fracDigits == 0)
            return std::nullopt;
        bool exponent = false;
        if (peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) {
            exponent = true;
            ++m_pos;
            if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-'))
                ++m_pos;
            int expDigits = 0;
            while (peek().isDigit() && peek().unicode() < 128) {
                ++m_pos;
                ++expDigits;
            }
            if (expDigits == 0)
                return std::nullopt;
        }
        // A name glued to a number ("1abc", "2j") is no arithmetic.
        if (peek().isLetterOrNumber() || peek() == QLatin1Char('_') || peek() == QLatin1Char('.'))
            return std::nullopt;
        const QByteArray literal = m_text.mid(start, m_pos - start).toLatin1();
        const int exponentValue = exponent ? exponentOf(literal) : 0;
        // Python refuses integers with leading zeros ("012"), but not "00" or "0.5".
        if (!point && !exponent && literal.size() > 1 && literal.startsWith('0') &&
            literal.count('0') != literal.size())
            return std::nullopt;
        double v = 0.0;
        // from_chars() ignores the locale. It moves end past the whole number even when that is
        // out of range, so testing end first does not turn those cases away.
        const auto [end, ec] = std::from_chars(literal.constData(), literal.constData() + literal.size(), v);
        if (end != literal.constData() + literal.size())
            return std::nullopt;
        // One error code covers too large and too small, so the decimal magnitude tells them
        // apart: "1e400" gives 400 and no value, "1e-400" gives -400 and zero.
        if (ec == std::errc::result_out_of_range) {
            // Python reads an overflowing literal as infinity (no finite result) and an underflowing
            // one as zero.
            if (decimalMagnitude(literal, exponentValue) >= 0)
                return std::nullopt;
            v = 0.0;
        } else if (ec != std::errc()) {
            return std::nullopt;
        }
        return v;
    }

    // The exponent written after "e", clamped so that it cannot overflow.
    static int exponentOf(const QByteArray& literal)
    {
        const int e = std::max(literal.indexOf('e'), literal.indexOf('E'));
        long long value = 0;
        bool negative = false;
        // Clamping after every digit keeps the next multiplication within long long:
        // "1e99999999999" yields 1000000, still far beyond the range of a double. A plus sign
        // matches neither branch.
        for (int i = e + 1; i < literal.size(); ++i) {
            const char c = literal.at(i);
            if (c == '-')
                negative = true;
            else if (c >= '0' && c <= '9')
                value = std::min(value * 10 + (c - '0'), 1000000LL);
        }
        return int(negative ? -value : value);
    }

    // The power of ten of the literal's leading digit: negative for a number below one.
    static long long decimalMagnitude(const QByteArray& literal, int exponent)
    {
        int i = 0;
        long long integerDigits = 0;
        bool significant = false;
        for (; i < literal.size() && literal.at(i) >= '0' && literal.at(i) <= '9'; ++i) {
            if (literal.at(i) != '0')
                significant = true;
            if (significant)
                ++integerDigits;
        }
        if (integerDigits > 0)
            return integerDigits - 1 + exponent;
        // Without an integer digit the zeros after the point set the magnitude: "0.0025e3" has
        // two, so -(2 + 1) + 3 = 0, as for 2.5.
        long long zeros = 0;
        if (i < literal.size() && literal.at(i) == '.') {
            for (++i; i < literal.size() && literal.at(i) == '0'; ++i)
                ++zeros;
        }
        return -(zeros + 1) + exponent;
    }

    QStringView m_text;
    int m_pos = 0;
    int m_depth = 0;
};

} // namespace

std::optional<double> ArithmeticExpression::evaluate(QStringView text)
{
    const std::optional<double> v = Parser(text).run();
    // Sums, products and quotients are not checked for overflow while parsing, so "1e308*10"
    // arrives here as infinity and is turned into no value.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

QString DetectionLimitMask::replacedText(double value, double limit) const
{
    QString text = m_mask;
    // QString::number() writes in the C locale, which the parser reads, exponents included:
    // 1234567 becomes "1.23457e+06". An arithmetic mask therefore calculates with these six
    // digits, not the full value.
    text.replace(QLatin1String("[value]"), QString::number(value, 'g', 6));
    text.replace(QLatin1String("[LOD]"), QString::number(limit, 'g', 6));
    return text;
}

DetectionLimitMask::Cell DetectionLimitMask::apply(double value, double limit) const
{
    // Either isNumber is set and text is empty, or number stays 0 and text holds the replacement.
    // With a limit of 0.5 the mask "[LOD]/2" becomes "0.5/2" and gives the number 0.25, while
    // "<[LOD]" stays the text "<0.5".
    Cell cell;
    cell.text = replacedText(value, limit);
    if (const std::optional<double> v = ArithmeticExpression::evaluate(cell.text)) {
        cell.isNumber = true;
        cell.number = *v;
        cell.text.clear();
    }
    return cell;
}
