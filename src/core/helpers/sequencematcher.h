#pragma once

#include <QByteArray>
#include <QVector>

#include <array>
#include <vector>

// Ratcliff and Obershelp pattern matching of two byte strings, as the sequence matcher of Python's
// difflib does it without a junk predicate and with its automatic popularity rule: in a b of 200 bytes
// or more, byte values that occur more than length(b) / 100 + 1 times are left out of the index. The
// longest match is grown over neighbouring popular bytes first and over indexed bytes after that.
class SequenceMatcher
{
public:
    struct Block
    {
        int i;
        int j;
        int size;
    };

    SequenceMatcher(const QByteArray& a, const QByteArray& b);

    // The longest block of equal bytes inside a[alo, ahi) and b[blo, bhi); of equally long blocks the
    // one that starts first in a, then in b. Size 0 when there is none.
    Block findLongestMatch(int alo, int ahi, int blo, int bhi) const;
    // The matching blocks in order, touching blocks merged, closed by (length(a), length(b), 0).
    QVector<Block> matchingBlocks() const;
    // The number of bytes in matching blocks.
    int matches() const;

private:
    bool indexed(char byte) const { return !m_popular[static_cast<unsigned char>(byte)]; }

    QByteArray m_a;
    QByteArray m_b;
    std::array<std::vector<int>, 256> m_index;
    std::array<bool, 256> m_popular{};
    // Run lengths of the previous and the current byte of a, by position in b plus one.
    mutable std::vector<int> m_runs;
    mutable std::vector<int> m_newRuns;
};
