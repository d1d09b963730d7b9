#pragma once

#include "jsontextwriter.h"

#include <QJsonValue>
#include <QStringList>

#include <string>
#include <vector>

// The keys of many objects that draw their members from one list known in advance (the results of
// every channel of a session, say): the keys are sorted and written once, and each object gives only
// its values, one a slot of the list. An object written so is the one a QJsonObject would be after
// inserting the slots' keys and values in the list's order: sorted by key (QString order), absent
// slots (QJsonValue::Undefined) left out, and of slots with one key the last present one kept.
class JsonObjectLayout
{
public:
    explicit JsonObjectLayout(const QStringList& keys);
    int size() const { return int(m_keys.size()); }
    // Writes one object of values[0 .. size() - 1]; slots past the end of values are absent.
    void write(JsonTextWriter& writer, const std::vector<QJsonValue>& values) const;

private:
    // The slots in key order, those of one key together and in the list's order.
    std::vector<int> m_order;
    // For each place of m_order: where the run of its key ends.
    std::vector<int> m_runEnd;
    // Each slot's key as written.
    std::vector<std::string> m_keys;
};
