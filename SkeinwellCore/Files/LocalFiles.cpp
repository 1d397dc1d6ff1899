#include "SkeinwellCore/Files/LocalFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include "SkeinwellCore/Foundation/JsonStream.hpp"
#include "SkeinwellCore/Foundation/Random.hpp"

namespace skeinwell {

namespace fs = std::filesystem;

// ---- The real calls -------------------------------------------------------

int PosixFileCalls::openAt(int directory, const char* path, int flags, mode_t mode)
{
    return ::openat(directory, path, flags, mode);
}

int PosixFileCalls::close(int fd) { return ::close(fd); }

ssize_t PosixFileCalls::read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }

ssize_t PosixFileCalls::write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }

ssize_t PosixFileCalls::positionalWrite(int fd, const void* buffer, size_t count, off_t offset)
{
    return ::pwrite(fd, buffer, count, offset);
}

int PosixFileCalls::fsync(int fd) { return ::fsync(fd); }

int PosixFileCalls::dataSync(int fd) { return ::fdatasync(fd); }

int PosixFileCalls::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int PosixFileCalls::fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int PosixFileCalls::fstatAt(int directory, const char* path, struct stat* info, int flags)
{
    return ::fstatat(directory, path, info, flags);
}

int PosixFileCalls::mkdirAt(int directory, const char* path, mode_t mode) { return ::mkdirat(directory, path, mode); }

int PosixFileCalls::renameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    return ::renameat2(fromDirectory, from, toDirectory, to, flags);
}

int PosixFileCalls::linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags)
{
    return ::linkat(fromDirectory, from, toDirectory, to, flags);
}

int PosixFileCalls::unlinkAt(int directory, const char* path, int flags) { return ::unlinkat(directory, path, flags); }

int PosixFileCalls::readDirectory(int fd, std::vector<std::string>& names)
{
    // fdopendir takes the descriptor it is given: hand it a duplicate.
    const int copy = ::dup(fd);
    if (copy < 0)
        return -1;
    DIR* directory = ::fdopendir(copy);
    if (directory == nullptr) {
        const int error = errno;
        ::close(copy);
        errno = error;
        return -1;
    }
    ::rewinddir(directory);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr)
            break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int error = errno;
    ::closedir(directory);
    errno = error;
    return error == 0 ? 0 : -1;
}

int PosixFileCalls::fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

void* PosixFileCalls::map(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return ::mmap(address, length, protection, flags, fd, offset);
}

int PosixFileCalls::unmap(void* address, size_t length) { return ::munmap(address, length); }

// ---- Helpers ----------------------------------------------------------------

namespace {

PosixFileCalls& systemCalls()
{
    static PosixFileCalls calls;
    return calls;
}

[[noreturn]] void fail(const fs::path& path, const std::string& operation)
{
    throw FileError::fromErrno(path, operation);
}

[[noreturn]] void failWith(int error, const fs::path& path, const std::string& operation)
{
    errno = error;
    fail(path, operation);
}

// Writes at the file's position, or at `offset` when one is given.
void writeAll(FileCalls& calls, int fd, std::string_view bytes, const fs::path& path,
    std::optional<std::uint64_t> offset = std::nullopt)
{
    while (!bytes.empty()) {
        const ssize_t written = offset
            ? calls.positionalWrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(*offset))
            : calls.write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            fail(path, "write");
        if (written == 0) // no progress and no reason: never spin on it
            failWith(EIO, path, "write");
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (offset)
            *offset += static_cast<std::uint64_t>(written);
    }
}

FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::regular;
    if (S_ISDIR(mode))
        return FileKind::directory;
    if (S_ISLNK(mode))
        return FileKind::symbolicLink;
    return FileKind::other;
}

Date modificationDate(const struct stat& info)
{
    return Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

fs::path folderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

// Hidden, unique, and never ending in ".json": the reply cache and the
// evidence ledger read every ".json" entry of their folders.
std::string defaultTemporaryName(const fs::path& path)
{
    std::string name = ".";
    name += path.filename().string();
    name += '.';
    name += Random::uuidLower();
    name += ".tmp";
    return name;
}

constexpr std::size_t sinkBufferSize = 256 * 1024;

} // namespace

void FileSink::write(std::string_view bytes)
{
    if (m_buffer.size() + bytes.size() > sinkBufferSize)
        flush();
    if (bytes.size() >= sinkBufferSize)
        writeAll(m_calls, m_fd, bytes, m_path);
    else
        m_buffer.append(bytes);
}

void FileSink::flush()
{
    writeAll(m_calls, m_fd, m_buffer, m_path);
    m_buffer.clear();
}

// ---- Descriptors and temporary files ---------------------------------------

class LocalFiles::Descriptor {
public:
    Descriptor(FileCalls& calls, int fd) : m_calls(calls), m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            m_calls.close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_calls(other.m_calls), m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports the failure, which can carry a deferred write
    // error.
    void close(const fs::path& path)
    {
        const int fd = std::exchange(m_fd, -1);
        if (m_calls.close(fd) != 0 && errno != EINTR)
            fail(path, "close");
    }

private:
    FileCalls& m_calls;
    int m_fd;
};

// A temporary file that removes itself unless it was committed.
class LocalFiles::TemporaryFile {
public:
    TemporaryFile(FileCalls& calls, fs::path path, int fd) : m_calls(calls), m_path(std::move(path)), m_fd(calls, fd) {}
    TemporaryFile(TemporaryFile&& other) noexcept
        : m_calls(other.m_calls),
          m_path(std::move(other.m_path)),
          m_fd(std::move(other.m_fd)),
          m_committed(std::exchange(other.m_committed, true))
    {
    }
    ~TemporaryFile()
    {
        // Unlinking first is fine: the descriptor closes right after.
        if (!m_committed)
            m_calls.unlinkAt(AT_FDCWD, m_path.c_str(), 0);
    }

    const fs::path& path() const { return m_path; }
    Descriptor& fd() { return m_fd; }
    void commit() { m_committed = true; }

private:
    FileCalls& m_calls;
    fs::path m_path;
    Descriptor m_fd;
    bool m_committed = false;
};

// ---- LocalFiles ---------------------------------------------------------------

LocalFiles::LocalFiles() : m_calls(systemCalls()) {}

LocalFiles::LocalFiles(FileCalls& calls) : m_calls(calls) {}

bool LocalFiles::isMissing(const FileError& error) { return error.code() == std::errc::no_such_file_or_directory; }

// Creates the temporary file, fills it through `writer`, syncs it if asked
// and closes it. The file is still uncommitted: a later failure removes it.
LocalFiles::TemporaryFile LocalFiles::writeTemporary(
    const fs::path& folder, const std::string& name, const Writer& writer, Sync sync) const
{
    const fs::path path = folder / name;
    const int fd = m_calls.openAt(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(path, std::string(temporaryCreation));
    TemporaryFile temporary(m_calls, path, fd);
    // The umask may have narrowed the mode, or a wider default be wanted:
    // the file is owner-only whatever it was.
    if (m_calls.fchmod(fd, 0600) != 0)
        fail(path, "set the mode of");
    FileSink sink(m_calls, fd, temporary.path());
    writer(sink);
    sink.flush();
    while (sync == Sync::yes && m_calls.fsync(fd) != 0) {
        if (errno != EINTR)
            fail(path, "sync");
    }
    temporary.fd().close(path);
    return temporary;
}

void LocalFiles::syncFolder(const fs::path& folder) const
{
    Descriptor fd(m_calls, m_calls.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (fd.get() < 0)
        fail(folder, "open folder");
    if (m_calls.fsync(fd.get()) != 0)
        fail(folder, "sync folder");
}

void LocalFiles::replaceWith(
    const fs::path& path, const std::optional<std::string>& temporaryName, const Writer& writer, Sync sync) const
{
    const fs::path folder = folderOf(path);
    TemporaryFile temporary
        = writeTemporary(folder, temporaryName.value_or(defaultTemporaryName(path)), writer, sync);
    if (m_calls.renameAt(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), 0) != 0)
        fail(path, "replace");
    temporary.commit();
    // The new content is in place from here on; a failure to sync the
    // folder is still reported, since the rename may not survive a crash.
    if (sync == Sync::yes)
        syncFolder(folder);
}

void LocalFiles::replaceAtomically(
    const fs::path& path, std::string_view bytes, const std::optional<std::string>& temporaryName) const
{
    replaceWith(path, temporaryName, [bytes](FileSink& sink) { sink.write(bytes); }, Sync::yes);
}

void LocalFiles::replaceAtomically(
    const fs::path& path, const Writer& writer, const std::optional<std::string>& temporaryName) const
{
    replaceWith(path, temporaryName, writer, Sync::yes);
}

void LocalFiles::replaceWithoutSync(const fs::path& path, std::string_view bytes) const
{
    replaceWith(path, std::nullopt, [bytes](FileSink& sink) { sink.write(bytes); }, Sync::no);
}

void LocalFiles::writeInPlace(const fs::path& path, std::uint64_t offset, std::string_view bytes, bool fresh) const
{
    const PlacedBytes range{offset, bytes};
    writeInPlace(path, std::span(&range, 1), fresh);
}

void LocalFiles::writeInPlace(const fs::path& path, std::span<const PlacedBytes> ranges, bool fresh) const
{
    // O_NONBLOCK: a FIFO put in the file's place must not wait for a reader.
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (fresh ? O_CREAT | O_TRUNC : 0);
    Descriptor fd(m_calls, m_calls.openAt(AT_FDCWD, path.c_str(), flags, 0600));
    if (fd.get() < 0)
        fail(path, "open");
    struct stat info {};
    if (m_calls.fstat(fd.get(), &info) != 0)
        fail(path, "inspect");
    if (!S_ISREG(info.st_mode))
        failWith(EINVAL, path, "write in place");
    if (fresh && m_calls.fchmod(fd.get(), 0600) != 0)
        fail(path, "set the mode of");
    for (const PlacedBytes& range : ranges)
        writeAll(m_calls, fd.get(), range.bytes, path, range.offset);
    while (m_calls.dataSync(fd.get()) != 0) {
        if (errno != EINTR)
            fail(path, "sync");
    }
    fd.close(path);
    if (fresh)
        syncFolder(folderOf(path));
}

// link() never replaces its target, so the file appears complete and synced
// or not at all, and whatever already exists there stays untouched.
CreateOutcome LocalFiles::createExclusive(const fs::path& path, std::string_view bytes) const
{
    const fs::path folder = folderOf(path);
    TemporaryFile temporary
        = writeTemporary(folder, defaultTemporaryName(path), [bytes](FileSink& sink) { sink.write(bytes); }, Sync::yes);
    if (m_calls.linkAt(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), 0) != 0) {
        if (errno == EEXIST)
            return CreateOutcome::alreadyExists;
        fail(path, "create");
    }
    syncFolder(folder);
    return CreateOutcome::created;
}

void LocalFiles::createMissingFolders(const fs::path& path) const
{
    fs::path prefix;
    for (const fs::path& part : path.lexically_normal()) {
        if (part.empty())
            continue;
        prefix /= part;
        if (m_calls.mkdirAt(AT_FDCWD, prefix.c_str(), 0700) == 0) {
            setMode(prefix, 0700); // the umask may have narrowed it
            continue;
        }
        if (errno != EEXIST)
            fail(prefix, "create folder");
        // An existing ancestor may be a link to a folder (a linked home
        // directory): follow it here.
        struct stat info {};
        if (m_calls.fstatAt(AT_FDCWD, prefix.c_str(), &info, 0) != 0)
            fail(prefix, "inspect");
        if (!S_ISDIR(info.st_mode))
            failWith(ENOTDIR, prefix, "create folder");
    }
}

void LocalFiles::makePrivateDirectory(const fs::path& path) const
{
    createMissingFolders(path);
    setMode(path, 0700);
}

void LocalFiles::createDirectories(const fs::path& path) const { createMissingFolders(path); }

FileStatus LocalFiles::status(const fs::path& path) const
{
    struct stat info {};
    if (m_calls.fstatAt(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return {};
        fail(path, "inspect");
    }
    return {kindOf(info.st_mode), static_cast<std::uint64_t>(info.st_size), modificationDate(info), info.st_uid,
        static_cast<std::uint64_t>(info.st_nlink)};
}

namespace {

// A buffer this large is always a mapping of its own (the C library maps
// anything above 32 MB apart from its heap), so a hint on it touches no
// other memory. With it, filling the buffer faults once per 2 MB page
// instead of once per 4 KB page, and on a virtual machine those faults
// cost more than the copy itself. A refused hint changes nothing.
void preferLargePages(std::string& buffer)
{
    constexpr std::uintptr_t largePage = std::uintptr_t(2) << 20;
    constexpr std::size_t ownMappingBytes = std::size_t(32) << 20;
    if (buffer.capacity() < ownMappingBytes)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t last = (begin + buffer.capacity()) & ~(largePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

std::optional<LocalFiles::Descriptor> LocalFiles::openRegular(
    const fs::path& path, std::uint64_t maxBytes, struct stat& info, FileRead::Outcome& refusal) const
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    Descriptor fd(m_calls, m_calls.openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            refusal = FileRead::Outcome::missing;
        else if (errno == ELOOP)
            refusal = FileRead::Outcome::symbolicLink;
        else if (errno == ENXIO) // a socket
            refusal = FileRead::Outcome::notRegular;
        else
            fail(path, "open");
        return std::nullopt;
    }
    if (m_calls.fstat(fd.get(), &info) != 0)
        fail(path, "inspect");
    if (!S_ISREG(info.st_mode)) {
        refusal = FileRead::Outcome::notRegular;
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        refusal = FileRead::Outcome::tooLarge;
        return std::nullopt;
    }
    return fd;
}

FileRead LocalFiles::readOpened(
    Descriptor& fd, const fs::path& path, const struct stat& info, std::uint64_t maxBytes) const
{
    // Read one byte past the limit, so a file that grew since fstat is
    // refused rather than cut.
    const std::uint64_t readLimit = maxBytes < UINT64_MAX ? maxBytes + 1 : maxBytes;
    std::string bytes;
    const auto expected
        = static_cast<std::size_t>(std::min<std::uint64_t>(readLimit, static_cast<std::uint64_t>(info.st_size) + 1));
    // Spare room past the end lets the JSON stream read a large document in
    // place instead of copying it.
    bytes.reserve(expected + JsonStream::padding);
    preferLargePages(bytes);
    // The string is lengthened (and so zeroed) only a little ahead of the
    // read, so the read overwrites zeros still in the cache: zeroing a large
    // file's whole length first writes it to memory twice.
    constexpr std::size_t zeroedAhead = std::size_t{1} << 20;
    std::size_t limit = expected;
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled == limit) {
                if (filled > maxBytes)
                    return {FileRead::Outcome::tooLarge, {}};
                limit = static_cast<std::size_t>(std::min<std::uint64_t>(readLimit, limit * 2));
            }
            bytes.resize(std::min(limit, filled + zeroedAhead));
        }
        const ssize_t count = m_calls.read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(path, "read");
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return {FileRead::Outcome::read, std::move(bytes)};
}

FileRead LocalFiles::readFile(const fs::path& path, std::uint64_t maxBytes) const
{
    struct stat info {};
    FileRead refused;
    std::optional<Descriptor> fd = openRegular(path, maxBytes, info, refused.outcome);
    if (!fd)
        return refused;
    return readOpened(*fd, path, info, maxBytes);
}

namespace {

// Below this a copy costs less than the calls that set up a mapping.
constexpr std::size_t smallestMappedText = std::size_t{1} << 20;

std::size_t wholePages(std::size_t bytes)
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

} // namespace

std::optional<PaddedText> LocalFiles::mapUnderLease(Descriptor& fd, std::size_t size) const
{
    // A writer that wants the file announces it to the lease's holder with a
    // signal: SIGURG, which nothing here handles, is dropped, where the
    // default SIGIO would end the process. The writer waits either way.
    if (m_calls.fcntl(fd.get(), F_SETSIG, SIGURG) != 0 || m_calls.fcntl(fd.get(), F_SETLEASE, F_RDLCK) != 0)
        return std::nullopt;
    const auto unlease = [&] { m_calls.fcntl(fd.get(), F_SETLEASE, F_UNLCK); };
    // A writer may have cut the file short before the lease held it; from
    // here on its size stays as it is.
    struct stat leased {};
    if (m_calls.fstat(fd.get(), &leased) != 0 || static_cast<std::size_t>(leased.st_size) != size) {
        unlease();
        return std::nullopt;
    }
    // The whole length is reserved as zeros first and the file laid over
    // its start, so the parser's room past the file's last page is there to
    // read: a page of the file's mapping wholly past its end cannot be read.
    const std::size_t length = wholePages(size + PaddedText::padding);
    void* region = m_calls.map(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region != MAP_FAILED
        && m_calls.map(region, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd.get(), 0) == MAP_FAILED) {
        m_calls.unmap(region, length);
        region = MAP_FAILED;
    }
    if (region == MAP_FAILED) {
        unlease();
        return std::nullopt;
    }
    std::shared_ptr<const void> keeper(
        region, [&calls = m_calls, descriptor = fd.release(), length](const void* mapped) {
            calls.fcntl(descriptor, F_SETLEASE, F_UNLCK);
            calls.unmap(const_cast<void*>(mapped), length);
            calls.close(descriptor);
        });
    return PaddedText(std::string_view(static_cast<const char*>(region), size), std::move(keeper));
}

FileTextRead LocalFiles::readText(const fs::path& path, std::uint64_t maxBytes) const
{
    struct stat info {};
    FileTextRead refused;
    std::optional<Descriptor> fd = openRegular(path, maxBytes, info, refused.outcome);
    if (!fd)
        return refused;
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size >= smallestMappedText) {
        if (std::optional<PaddedText> mapped = mapUnderLease(*fd, size))
            return {FileRead::Outcome::read, std::move(*mapped)};
    }
    FileRead read = readOpened(*fd, path, info, maxBytes);
    return {read.outcome, PaddedText(std::move(read.bytes))};
}

std::vector<DirectoryEntry> LocalFiles::list(const fs::path& folder) const
{
    Descriptor fd(
        m_calls, m_calls.openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (fd.get() < 0)
        fail(folder, "open folder");
    std::vector<std::string> names;
    if (m_calls.readDirectory(fd.get(), names) != 0)
        fail(folder, "list");
    std::sort(names.begin(), names.end());
    std::vector<DirectoryEntry> entries;
    entries.reserve(names.size());
    for (std::string& name : names) {
        struct stat info {};
        if (m_calls.fstatAt(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) // removed since the listing
                continue;
            fail(folder / name, "inspect");
        }
        entries.push_back({std::move(name), kindOf(info.st_mode), modificationDate(info)});
    }
    return entries;
}

void LocalFiles::setMode(const fs::path& path, mode_t mode) const
{
    Descriptor fd(m_calls, m_calls.openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0)
        fail(path, "open");
    if (m_calls.fchmod(fd.get(), mode) != 0)
        fail(path, "set the mode of");
}

void LocalFiles::move(const fs::path& from, const fs::path& to, bool noReplace) const
{
    if (m_calls.renameAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), noReplace ? RENAME_NOREPLACE : 0) != 0)
        fail(from, "move to " + to.string() + " from");
}

void LocalFiles::remove(const fs::path& path) const
{
    if (m_calls.unlinkAt(AT_FDCWD, path.c_str(), 0) == 0)
        return;
    if (errno == EISDIR && m_calls.unlinkAt(AT_FDCWD, path.c_str(), AT_REMOVEDIR) == 0)
        return;
    fail(path, "remove");
}

// Works through descriptors opened without following links, so a link
// swapped in for a folder midway is removed, never walked into.
void LocalFiles::removeContents(int directory, const fs::path& path) const
{
    std::vector<std::string> names;
    if (m_calls.readDirectory(directory, names) != 0)
        fail(path, "list");
    for (const std::string& name : names) {
        if (m_calls.unlinkAt(directory, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR)
            fail(path / name, "remove");
        Descriptor child(
            m_calls, m_calls.openAt(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
        if (child.get() < 0)
            fail(path / name, "open folder");
        removeContents(child.get(), path / name);
        if (m_calls.unlinkAt(directory, name.c_str(), AT_REMOVEDIR) != 0)
            fail(path / name, "remove");
    }
}

void LocalFiles::removeTree(const fs::path& path) const
{
    if (m_calls.unlinkAt(AT_FDCWD, path.c_str(), 0) == 0)
        return;
    if (errno != EISDIR)
        fail(path, "remove");
    {
        Descriptor fd(
            m_calls, m_calls.openAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
        if (fd.get() < 0)
            fail(path, "open folder");
        removeContents(fd.get(), path);
    }
    if (m_calls.unlinkAt(AT_FDCWD, path.c_str(), AT_REMOVEDIR) != 0)
        fail(path, "remove");
}

} // namespace skeinwell
