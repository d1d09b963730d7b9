#pragma once

#include "ostrelcore_global.h"

#include <QString>

#include <memory>

namespace H5 {
class Group;
}

// One group of an HDF5 file, as the session file hands it to the parts that keep state there.
// A thin layer over the HDF5 C++ interface so that plug-ins need not link it themselves. Failures
// of the library arrive as std::runtime_error.
class OSTREL_CORE_EXPORT H5Group
{
public:
    explicit H5Group(const H5::Group& group);
    H5Group(const H5Group& other);
    H5Group& operator=(const H5Group& other);
    ~H5Group();

    // Absolute path of the group inside its file ("/" for the root).
    QString path() const;
    bool hasGroup(const QString& name) const;
    H5Group createGroup(const QString& name);
    // Throws std::runtime_error when there is no such group.
    H5Group group(const QString& name) const;

    H5::Group& h5();
    const H5::Group& h5() const;

private:
    std::unique_ptr<H5::Group> m_group;
};
