/*
 * Sorts a fixed list of keys once and then writes many objects from it. The constructor works out
 * the key order, the runs of equal keys and each key's quoted text; write() only walks these and
 * hands keys and values to the JsonTextWriter.
 */
#include "jsonobjectlayout.h"

#include <algorithm>

JsonObjectLayout::JsonObjectLayout(const QStringList& keys)
{
    const int n = keys.size();
    m_order.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        m_order[size_t(i)] = i;
    // The sort must be stable: write() finds the last slot of a key by its place in the run.
    std::stable_sort(m_order.begin(), m_order.end(), [&keys](int a, int b) { return keys.at(a) < keys.at(b); });
    m_runEnd.resize(size_t(n));
    // Filled from the back: sorted keys a, b, b give the ends 1, 3, 3.
    for (int i = n - 1; i >= 0; --i)
        m_runEnd[size_t(i)] = i + 1 < n && keys.at(m_order[size_t(i)]) == keys.at(m_order[size_t(i) + 1])
                                  ? m_runEnd[size_t(i) + 1]
                                  : i + 1;
    JsonTextWriter writer;
    m_keys.reserve(size_t(n));
    for (const QString& key : keys) {
        writer.quoted(key);
        writer.m_out.append(": ", 2);
        m_keys.push_back(writer.m_out);
        writer.reset();
    }
}

void JsonObjectLayout::write(JsonTextWriter& writer, const std::vector<QJsonValue>& values) const
{
    writer.beginObject();
    const int n = int(m_order.size());
    for (int i = 0; i < n;) {
        const int end = m_runEnd[size_t(i)];
        // Of one key's slots the last present one is the member.
        for (int k = end - 1; k >= i; --k) {
            const int slot = m_order[size_t(k)];
            if (size_t(slot) >= values.size() || values[size_t(slot)].type() == QJsonValue::Undefined) continue;
            writer.writtenKey(m_keys[size_t(slot)]);
            writer.value(values[size_t(slot)]);
            break;
        }
        i = end;
    }
    writer.endObject();
}
