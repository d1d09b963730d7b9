#include "hdf5/h5group.h"

#include <H5Cpp.h>

#include <stdexcept>

namespace {

std::string toStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

std::runtime_error h5Error(const QString& what, const H5::Exception& e)
{
    return std::runtime_error(toStd(what) + ": " + e.getDetailMsg());
}

} // namespace

H5Group::H5Group(const H5::Group& group) : m_group(std::make_unique<H5::Group>(group)) {}

H5Group::H5Group(const H5Group& other) : m_group(std::make_unique<H5::Group>(*other.m_group)) {}

H5Group& H5Group::operator=(const H5Group& other)
{
    if (this != &other) *m_group = *other.m_group;
    return *this;
}

H5Group::~H5Group() = default;

QString H5Group::path() const
{
    try {
        return QString::fromStdString(m_group->getObjName());
    } catch (const H5::Exception& e) {
        throw h5Error(QStringLiteral("Could not read the name of an HDF5 group"), e);
    }
}

bool H5Group::hasGroup(const QString& name) const
{
    try {
        const std::string n = toStd(name);
        if (!m_group->nameExists(n)) return false;
        return m_group->childObjType(n) == H5O_TYPE_GROUP;
    } catch (const H5::Exception& e) {
        throw h5Error(QStringLiteral("Could not look for the HDF5 group %1").arg(name), e);
    }
}

H5Group H5Group::createGroup(const QString& name)
{
    try {
        return H5Group(m_group->createGroup(toStd(name)));
    } catch (const H5::Exception& e) {
        throw h5Error(QStringLiteral("Could not create the HDF5 group %1").arg(name), e);
    }
}

H5Group H5Group::group(const QString& name) const
{
    if (!hasGroup(name))
        throw std::runtime_error(toStd(QStringLiteral("There is no HDF5 group %1 in %2").arg(name, path())));
    try {
        return H5Group(m_group->openGroup(toStd(name)));
    } catch (const H5::Exception& e) {
        throw h5Error(QStringLiteral("Could not open the HDF5 group %1").arg(name), e);
    }
}

H5::Group& H5Group::h5()
{
    return *m_group;
}

const H5::Group& H5Group::h5() const
{
    return *m_group;
}
