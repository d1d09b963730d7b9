/*
 * Gives the HDF5 library a table of callbacks that do its file access through POSIX calls. use()
 * puts the driver and a shared Outcome into a file-access property list; openFile takes a share of
 * that Outcome, in which writeBytes, truncateFile and closeFile then record failures and whose
 * flags they consult. Whoever holds the same Outcome can thus learn of a failure the library was
 * not told about. Two lengths steer the callbacks: eoa, set by the library, bounds the writes, and
 * eof follows what was written or taken as written.
 */
#include "hdf5/h5outputdriver.h"

#include "hdf5/h5lock.h"

#include <H5Epublic.h>
#include <H5FDpublic.h>
#include <H5Ppublic.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace h5output {
namespace {

using Shared = std::shared_ptr<Outcome>;

// The largest address the library may use: what an off_t can reach.
constexpr haddr_t kMaximumAddress = (haddr_t(1) << (8 * sizeof(off_t) - 1)) - 1;

// One open file, created by openFile and deleted by closeFile; in between, the library holds only
// the address of pub.
struct File
{
    H5FD_t pub; // filled by the library; first, as the library expects
    int fd = -1;
    haddr_t eoa = 0;
    haddr_t eof = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool writable = false;
    Shared outcome;
};

// Goes from the address of pub back to the File around it, so pub must stay the first member.
File* fileOf(H5FD_t* file)
{
    return reinterpret_cast<File*>(file);
}

const File* fileOf(const H5FD_t* file)
{
    return reinterpret_cast<const File*>(file);
}

// Returns -1, the failure value of the callbacks, so that a caller can push the error and return
// in one statement.
herr_t pushError(const char* function, hid_t minor, const char* what, int error)
{
    H5Epush2(H5E_DEFAULT, __FILE__, function, __LINE__, H5E_ERR_CLS, H5E_IO, minor, "%s: %s", what,
             std::strerror(error));
    return -1;
}

// Stores the error only while none is kept, in one atomic step: after ENOSPC from a write, an EIO
// from the close leaves ENOSPC in place.
void keep(Outcome& outcome, int error)
{
    int none = 0;
    outcome.error.compare_exchange_strong(none, error);
}

// Tests by subtraction, as addr + size could wrap. The earlier tests ensure that addr does not
// exceed the maximum: for an address 10 below it, a size of 10 passes and 11 does not.
bool overflows(haddr_t addr, size_t size)
{
    return addr == HADDR_UNDEF || addr > kMaximumAddress || size > kMaximumAddress - addr;
}

// The driver information is a shared_ptr on the heap, so each copy holds its own share of one
// Outcome until freeInfo deletes it. Without information a fresh Outcome is made, which keeps the
// pointer non-null.
void* copyInfo(const void* info)
{
    return new Shared(info ? *static_cast<const Shared*>(info) : std::make_shared<Outcome>());
}

herr_t freeInfo(void* info)
{
    delete static_cast<Shared*>(info);
    return 0;
}

void* fileInfo(H5FD_t* file)
{
    return new Shared(fileOf(file)->outcome);
}

H5FD_t* openFile(const char* name, unsigned flags, hid_t fileAccess, haddr_t)
{
    if (!name || !*name) {
        H5Epush2(H5E_DEFAULT, __FILE__, __func__, __LINE__, H5E_ERR_CLS, H5E_ARGS, H5E_BADVALUE, "no file name");
        return nullptr;
    }
    int mode = (flags & H5F_ACC_RDWR) ? O_RDWR : O_RDONLY;
    if (flags & H5F_ACC_TRUNC) mode |= O_TRUNC;
    if (flags & H5F_ACC_CREAT) mode |= O_CREAT;
    if (flags & H5F_ACC_EXCL) mode |= O_EXCL;
    int fd = -1;
    do fd = ::open(name, mode | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        pushError(__func__, H5E_CANTOPENFILE, name, errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        pushError(__func__, H5E_CANTOPENFILE, name, error);
        return nullptr;
    }
    auto* file = new File{};
    file->fd = fd;
    file->eof = haddr_t(st.st_size);
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->writable = (flags & H5F_ACC_RDWR) != 0;
    const void* info = H5Pget_driver_info(fileAccess);
    // The file takes its own share, so the Outcome outlives the property list. Later callbacks
    // dereference it without a test.
    file->outcome = info ? *static_cast<const Shared*>(info) : std::make_shared<Outcome>();
    return &file->pub;
}

herr_t closeFile(H5FD_t* handle)
{
    File* file = fileOf(handle);
    Outcome& outcome = *file->outcome;
    const bool kept = file->writable && !outcome.abandoned;
    // A disk tells of some failures only when the bytes leave the system's buffers: the sync comes
    // on this descriptor, which is told of them.
    if (kept && outcome.syncOnClose && outcome.error == 0 && ::fsync(file->fd) != 0 && errno != EINVAL)
        keep(outcome, errno);
    // The function returns 0 even after a failure, which then shows in the Outcome alone. EINTR is
    // not counted: on Linux the descriptor is already released by then.
    if (::close(file->fd) != 0 && kept && errno != EINTR) keep(outcome, errno);
    delete file;
    return 0;
}

// Device and inode identify the file, so two paths or links to it compare as equal.
int compareFiles(const H5FD_t* a, const H5FD_t* b)
{
    const File* x = fileOf(a);
    const File* y = fileOf(b);
    if (x->device != y->device) return x->device < y->device ? -1 : 1;
    if (x->inode != y->inode) return x->inode < y->inode ? -1 : 1;
    return 0;
}

herr_t queryFeatures(const H5FD_t*, unsigned long* flags)
{
    // Those of the plain POSIX driver: the same file layout.
    if (flags)
        *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
                 H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_POSIX_COMPAT_HANDLE | H5FD_FEAT_SUPPORTS_SWMR_IO |
                 H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;
    return 0;
}

haddr_t endOfAddresses(const H5FD_t* file, H5FD_mem_t)
{
    return fileOf(file)->eoa;
}

herr_t setEndOfAddresses(H5FD_t* file, H5FD_mem_t, haddr_t addr)
{
    fileOf(file)->eoa = addr;
    return 0;
}

haddr_t endOfFile(const H5FD_t* file, H5FD_mem_t)
{
    return fileOf(file)->eof;
}

herr_t descriptor(H5FD_t* file, hid_t, void** handle)
{
    if (!handle) return -1;
    *handle = &fileOf(file)->fd;
    return 0;
}

herr_t readBytes(H5FD_t* handle, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buffer)
{
    File* file = fileOf(handle);
    if (overflows(addr, size)) {
        H5Epush2(H5E_DEFAULT, __FILE__, __func__, __LINE__, H5E_ERR_CLS, H5E_ARGS, H5E_OVERFLOW,
                 "a read beyond the largest address");
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // At most 1 GiB per call, as the system may cap a transfer; the loop also goes on after
        // short reads. A 2.5 GiB request takes at least three calls.
        const ssize_t n = ::pread(file->fd, bytes, size < (size_t(1) << 30) ? size : (size_t(1) << 30), off_t(addr));
        if (n < 0) {
            if (errno == EINTR) continue;
            return pushError(__func__, H5E_READERROR, "the file could not be read", errno);
        }
        if (n == 0) {
            // Past the end of the file: what was never written reads as zeros.
            std::memset(bytes, 0, size);
            break;
        }
        bytes += n;
        addr += haddr_t(n);
        size -= size_t(n);
    }
    return 0;
}

herr_t writeBytes(H5FD_t* handle, H5FD_mem_t, hid_t, haddr_t addr, size_t size, const void* buffer)
{
    File* file = fileOf(handle);
    Outcome& outcome = *file->outcome;
    if (overflows(addr, size) || addr + size > file->eoa) {
        H5Epush2(H5E_DEFAULT, __FILE__, __func__, __LINE__, H5E_ERR_CLS, H5E_ARGS, H5E_OVERFLOW,
                 "a write beyond the file's allocated addresses");
        return -1;
    }
    // Moves eof as if the bytes had been written, so that the library sees the length it expects.
    const auto dropped = [&] {
        if (addr + size > file->eof) file->eof = addr + size;
        return herr_t(0);
    };
    // After a refused write the file is incomplete whatever follows: later writes (the library's
    // flushes as the caller's objects go) are taken as done, so no close fails halfway.
    if (outcome.abandoned || outcome.error != 0) return dropped();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    haddr_t at = addr;
    size_t left = size;
    while (left > 0) {
        const ssize_t n = ::pwrite(file->fd, bytes, left < (size_t(1) << 30) ? left : (size_t(1) << 30), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes is treated as EIO; going round again might not end.
            const int error = n < 0 ? errno : EIO;
            keep(outcome, error);
            if (outcome.closing) return dropped();
            return pushError(__func__, H5E_WRITEERROR, "the file could not be written", error);
        }
        bytes += n;
        at += haddr_t(n);
        left -= size_t(n);
    }
    if (at > file->eof) file->eof = at;
    return 0;
}

herr_t truncateFile(H5FD_t* handle, hid_t, hbool_t)
{
    File* file = fileOf(handle);
    Outcome& outcome = *file->outcome;
    if (file->eoa == file->eof) return 0;
    // After an abandonment or a kept failure the size on disk is left alone, yet eof still takes
    // the value of eoa, so a repeated call finds nothing to do.
    if (!outcome.abandoned && outcome.error == 0 && ::ftruncate(file->fd, off_t(file->eoa)) != 0) {
        const int error = errno;
        keep(outcome, error);
        if (!outcome.closing) return pushError(__func__, H5E_SEEKERROR, "the file's size could not be set", error);
    }
    file->eof = file->eoa;
    return 0;
}

herr_t lockFile(H5FD_t* handle, hbool_t readWrite)
{
    // LOCK_NB makes a conflicting lock fail at once instead of waiting. ENOSYS, a system without
    // flock, counts as success.
    if (::flock(fileOf(handle)->fd, (readWrite ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 || errno == ENOSYS) return 0;
    return pushError(__func__, H5E_CANTLOCKFILE, "the file could not be locked", errno);
}

herr_t unlockFile(H5FD_t* handle)
{
    if (::flock(fileOf(handle)->fd, LOCK_UN) == 0 || errno == ENOSYS) return 0;
    return pushError(__func__, H5E_CANTLOCKFILE, "the file could not be unlocked", errno);
}

const H5FD_class_t kDriver = {
    "ostrel_output",
    kMaximumAddress,
    H5F_CLOSE_WEAK,
    nullptr, // terminate
    nullptr, // sb_size
    nullptr, // sb_encode
    nullptr, // sb_decode
    sizeof(Shared),
    fileInfo,
    copyInfo,
    freeInfo,
    0, // dxpl_size
    nullptr,
    nullptr,
    openFile,
    closeFile,
    compareFiles,
    queryFeatures,
    nullptr, // get_type_map
    nullptr, // alloc
    nullptr, // free
    endOfAddresses,
    setEndOfAddresses,
    endOfFile,
    descriptor,
    readBytes,
    writeBytes,
    nullptr, // flush: nothing is held here
    truncateFile,
    lockFile,
    unlockFile,
    H5FD_FLMAP_DICHOTOMY,
};

} // namespace

hid_t driver()
{
    H5Lock lock;
    static const hid_t id = H5FDregister(&kDriver);
    return id;
}

void use(hid_t fileAccess, const std::shared_ptr<Outcome>& outcome)
{
    H5Lock lock;
    const hid_t id = driver();
    // The library gets the address of the shared_ptr and copies it through copyInfo, so the
    // caller's own need not outlive the call.
    if (id < 0 || H5Pset_driver(fileAccess, id, &outcome) < 0)
        throw H5Error("The HDF5 library refused the program's file driver");
}

} // namespace h5output
