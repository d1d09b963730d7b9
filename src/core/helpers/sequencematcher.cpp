/*
 * Finds the stretches two byte strings share by taking the longest match of a pair of ranges, then
 * searching what is left before and after it. The constructor indexes b by byte value,
 * findLongestMatch() walks a against that index, and matchingBlocks() keeps the ranges still to
 * search on a stack. The run tables are members that the const search writes to, so two searches
 * on one object must not overlap in time.
 */
#include "helpers/sequencematcher.h"

#include <algorithm>
#include <tuple>

SequenceMatcher::SequenceMatcher(const QByteArray& a, const QByteArray& b) : m_a(a), m_b(b)
{
    const int n = b.size();
    for (int j = 0; j < n; ++j)
        m_index[static_cast<unsigned char>(b[j])].push_back(j);
    // With 250 bytes the limit is 250 / 100 + 1 = 3, so a value found 4 times is popular. Its
    // positions are dropped and only the flag remains.
    if (n >= 200) {
        const size_t limit = size_t(n / 100 + 1);
        for (size_t value = 0; value < m_index.size(); ++value) {
            if (m_index[value].size() > limit) {
                m_popular[value] = true;
                m_index[value].clear();
            }
        }
    }
    m_runs.assign(size_t(n) + 1, 0);
    m_newRuns.assign(size_t(n) + 1, 0);
}

SequenceMatcher::Block SequenceMatcher::findLongestMatch(int alo, int ahi, int blo, int bhi) const
{
    int besti = alo;
    int bestj = blo;
    int bestSize = 0;

    // m_runs[j + 1] is the length of the run of equal bytes ending at (i − 1, j); only the entries
    // written for the previous byte are non-zero, and they are cleared again as the scan moves on.
    std::vector<int> touched;
    std::vector<int> newTouched;
    for (int i = alo; i < ahi; ++i) {
        newTouched.clear();
        for (int j : m_index[static_cast<unsigned char>(m_a[i])]) {
            if (j < blo)
                continue;
            if (j >= bhi)
                break;
            // Entry j belongs to position j − 1, so this extends the diagonal run. For "ab" in
            // "xab", i = 1 and j = 2 give 1 + 1 = 2.
            const int k = m_runs[size_t(j)] + 1;
            m_newRuns[size_t(j) + 1] = k;
            newTouched.push_back(j + 1);
            if (k > bestSize) {
                besti = i - k + 1;
                bestj = j - k + 1;
                bestSize = k;
            }
        }
        // The old entries go first: a position may be in both lists, and clearing last would wipe
        // its new length.
        for (int position : touched)
            m_runs[size_t(position)] = 0;
        for (int position : newTouched)
            m_runs[size_t(position)] = m_newRuns[size_t(position)];
        for (int position : newTouched)
            m_newRuns[size_t(position)] = 0;
        touched.swap(newTouched);
    }
    // The next call expects a table of zeros.
    for (int position : touched)
        m_runs[size_t(position)] = 0;

    // Without an indexed match the size is still 0 at (alo, blo), and the forward loops can grow a
    // block from there.
    while (besti > alo && bestj > blo && !indexed(m_b[bestj - 1]) && m_a[besti - 1] == m_b[bestj - 1]) {
        --besti;
        --bestj;
        ++bestSize;
    }
    while (besti + bestSize < ahi && bestj + bestSize < bhi && !indexed(m_b[bestj + bestSize])
           && m_a[besti + bestSize] == m_b[bestj + bestSize])
        ++bestSize;
    while (besti > alo && bestj > blo && indexed(m_b[bestj - 1]) && m_a[besti - 1] == m_b[bestj - 1]) {
        --besti;
        --bestj;
        ++bestSize;
    }
    while (besti + bestSize < ahi && bestj + bestSize < bhi && indexed(m_b[bestj + bestSize])
           && m_a[besti + bestSize] == m_b[bestj + bestSize])
        ++bestSize;

    return {besti, bestj, bestSize};
}

QVector<SequenceMatcher::Block> SequenceMatcher::matchingBlocks() const
{
    struct Range
    {
        int alo, ahi, blo, bhi;
    };
    QVector<Block> blocks;
    QVector<Range> pending{{0, m_a.size(), 0, m_b.size()}};
    while (!pending.isEmpty()) {
        const Range r = pending.takeLast();
        const Block m = findLongestMatch(r.alo, r.ahi, r.blo, r.bhi);
        if (m.size == 0)
            continue;
        blocks.append(m);
        // A side is searched only if it has bytes left in both strings.
        if (r.alo < m.i && r.blo < m.j)
            pending.append({r.alo, m.i, r.blo, m.j});
        if (m.i + m.size < r.ahi && m.j + m.size < r.bhi)
            pending.append({m.i + m.size, r.ahi, m.j + m.size, r.bhi});
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& x, const Block& y) { return std::tie(x.i, x.j) < std::tie(y.i, y.j); });

    QVector<Block> merged;
    for (const Block& block : blocks) {
        if (!merged.isEmpty()) {
            Block& last = merged.last();
            // Blocks (0, 0, 2) and (2, 2, 3) become (0, 0, 5).
            if (last.i + last.size == block.i && last.j + last.size == block.j) {
                last.size += block.size;
                continue;
            }
        }
        merged.append(block);
    }
    merged.append({m_a.size(), m_b.size(), 0});
    return merged;
}

int SequenceMatcher::matches() const
{
    int total = 0;
    for (const Block& block : matchingBlocks())
        total += block.size;
    return total;
}
