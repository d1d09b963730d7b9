#include "hdf5/h5file.h"

#include "hdf5/h5internal.h"
#include "hdf5/h5outputdriver.h"

#include <H5Cpp.h>

#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace h5internal;

namespace {

unsigned accessFlags(H5File::OpenMode mode)
{
    switch (mode) {
    case H5File::ReadOnly:
        return H5F_ACC_RDONLY;
    case H5File::ReadWrite:
        return H5F_ACC_RDWR;
    case H5File::Truncate:
        return H5F_ACC_TRUNC;
    case H5File::CreateNew:
        return H5F_ACC_EXCL;
    }
    return H5F_ACC_RDONLY;
}

} // namespace

H5File::H5File(const QString& fileName, OpenMode mode) : m_mode(mode), m_name(fileName)
{
    const bool creates = mode == Truncate || mode == CreateNew;
    const QString what = creates ? QStringLiteral("Unable to create file %1").arg(fileName)
                                 : QStringLiteral("Unable to open file %1").arg(fileName);
    if (mode == ReadOnly) {
        H5Lock lock;
        try {
            requireSoundRootHeader(fileName);
        } catch (const H5Error& e) {
            throw H5Error(toStd(what) + ": " + e.what());
        }
    }
    try {
        m_file = guarded(what, [&] {
            if (mode == ReadOnly) return std::make_unique<H5::H5File>(toStd(fileName), accessFlags(mode));
            // Written through the driver that keeps what became of the writes (h5outputdriver.h).
            m_outcome = std::make_shared<h5output::Outcome>();
            m_outcome->syncOnClose = mode == Truncate;
            H5::FileAccPropList access;
            h5output::use(access.getId(), m_outcome);
            return std::make_unique<H5::H5File>(toStd(fileName), accessFlags(mode), H5::FileCreatPropList::DEFAULT, access);
        });
    } catch (const H5Error&) {
        // A new file's first records that the disk refused: the system's reason, not the library's.
        const QString refused = writeFailure();
        if (refused.isEmpty()) throw;
        throw H5Error(toStd(QStringLiteral("%1: %2").arg(what, refused)));
    }
    H5Lock lock;
    forgetChecks(*m_file);
}

H5File::~H5File()
{
    H5Lock lock;
    if (m_outcome) m_outcome->closing = true;
    m_file.reset();
}

void H5File::close()
{
    H5Lock lock;
    if (m_outcome) m_outcome->closing = true;
    guarded(QStringLiteral("Unable to close file %1").arg(m_name), [&] {
        if (m_file) m_file->close();
    });
    const QString failure = writeFailure();
    if (!failure.isEmpty())
        throw H5Error(toStd(QStringLiteral("Could not write the file %1: %2").arg(m_name, failure)));
}

void H5File::abandon()
{
    if (!m_outcome) return;
    m_outcome->abandoned = true;
    m_outcome->closing = true;
}

QString H5File::writeFailure() const
{
    const int error = m_outcome ? m_outcome->error.load() : 0;
    return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

int H5File::openObjectCount() const
{
    return guarded(QStringLiteral("Could not count the open objects of an HDF5 file"),
                   [&] { return int(m_file->getObjCount(H5F_OBJ_ALL)); });
}

quint64 H5File::fileSize() const
{
    return guarded(QStringLiteral("Could not read the size of an HDF5 file"),
                   [&] { return quint64(m_file->getFileSize()); });
}

QString H5File::fileName() const
{
    return guarded(QStringLiteral("Could not read the name of an HDF5 file"),
                   [&] { return fromStd(m_file->getFileName()); });
}

H5Group H5File::root() const
{
    return guarded(QStringLiteral("Could not open the root group of an HDF5 file"),
                   [&] { return H5Group(m_file->openGroup("/")); });
}

H5Group H5File::group(const QString& path) const
{
    const QString relative = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    return relative.isEmpty() ? root() : root().group(relative);
}

void H5File::flush()
{
    guarded(QStringLiteral("Could not flush an HDF5 file"), [&] { m_file->flush(H5F_SCOPE_LOCAL); });
}

#ifdef __linux__
namespace {

// The file descriptor under the file, or -1: only the library's plain POSIX driver and the layer's
// own driver hand one out as their handle. Called with the library's lock held.
int posixDescriptor(const H5::H5File& file)
{
    H5::Exception::dontPrint();
    const hid_t access = H5Fget_access_plist(file.getId());
    if (access < 0) return -1;
    const hid_t driver = H5Pget_driver(access);
    const bool posix = driver == H5FD_SEC2 || driver == h5output::driver();
    H5Pclose(access);
    void* handle = nullptr;
    if (!posix || H5Fget_vfd_handle(file.getId(), H5P_DEFAULT, &handle) < 0 || !handle) return -1;
    return *static_cast<int*>(handle);
}

} // namespace
#endif

void H5File::startWriteback()
{
#ifdef __linux__
    H5Lock lock;
    const int fd = m_file ? posixDescriptor(*m_file) : -1;
    if (fd >= 0) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void H5File::requireIntact() const
{
    H5Lock lock;
    const QString name = fileName();
    haddr_t recorded = 0;
    if (H5Fget_eoa(m_file->getId(), &recorded) < 0)
        throw H5Error(toStd(QStringLiteral("Could not read the recorded size of the HDF5 file %1").arg(name)));
    const qint64 size = QFileInfo(name).size();
    if (size < 0 || quint64(recorded) > quint64(size))
        throw H5Error(toStd(QStringLiteral("The HDF5 file %1 is damaged: it records %2 bytes of data, it has %3")
                                .arg(name)
                                .arg(quint64(recorded))
                                .arg(size)));
}

bool H5File::isHdf5(const QString& fileName)
{
    H5Lock lock;
    H5::Exception::dontPrint();
    const std::string name = toStd(fileName);
    return H5Fis_hdf5(name.c_str()) > 0;
}

H5::H5File& H5File::h5()
{
    return *m_file;
}

const H5::H5File& H5File::h5() const
{
    return *m_file;
}
