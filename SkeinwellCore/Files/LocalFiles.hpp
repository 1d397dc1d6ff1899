#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "SkeinwellCore/Foundation/Date.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/PaddedText.hpp"

namespace skeinwell {

// The system calls of the file layer, one virtual each, in the POSIX shape:
// -1 (or a negative count) with errno set on failure. Tests replace single
// calls with failing ones to prove that a failure never loses a file.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int openAt(int directory, const char* path, int flags, mode_t mode) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t count) = 0;
    virtual ssize_t write(int fd, const void* buffer, size_t count) = 0;
    virtual ssize_t positionalWrite(int fd, const void* buffer, size_t count, off_t offset) = 0;
    virtual int fsync(int fd) = 0;
    virtual int dataSync(int fd) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fstat(int fd, struct stat* info) = 0;
    virtual int fstatAt(int directory, const char* path, struct stat* info, int flags) = 0;
    virtual int mkdirAt(int directory, const char* path, mode_t mode) = 0;
    virtual int renameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) = 0;
    virtual int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) = 0;
    virtual int unlinkAt(int directory, const char* path, int flags) = 0;
    // The names in an open directory, without "." and "..". The descriptor
    // stays open and owned by the caller.
    virtual int readDirectory(int fd, std::vector<std::string>& names) = 0;
    virtual int fcntl(int fd, int command, int argument) = 0;
    // MAP_FAILED with errno set on failure, as mmap.
    virtual void* map(void* address, size_t length, int protection, int flags, int fd, off_t offset) = 0;
    virtual int unmap(void* address, size_t length) = 0;
};

// The real calls.
class PosixFileCalls : public FileCalls {
public:
    int openAt(int directory, const char* path, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buffer, size_t count) override;
    ssize_t write(int fd, const void* buffer, size_t count) override;
    ssize_t positionalWrite(int fd, const void* buffer, size_t count, off_t offset) override;
    int fsync(int fd) override;
    int dataSync(int fd) override;
    int fchmod(int fd, mode_t mode) override;
    int fstat(int fd, struct stat* info) override;
    int fstatAt(int directory, const char* path, struct stat* info, int flags) override;
    int mkdirAt(int directory, const char* path, mode_t mode) override;
    int renameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) override;
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override;
    int unlinkAt(int directory, const char* path, int flags) override;
    int readDirectory(int fd, std::vector<std::string>& names) override;
    int fcntl(int fd, int command, int argument) override;
    void* map(void* address, size_t length, int protection, int flags, int fd, off_t offset) override;
    int unmap(void* address, size_t length) override;
};

enum class FileKind { none, regular, directory, symbolicLink, other };

// What lstat tells about a path; a missing path has kind `none` and zeros.
struct FileStatus {
    FileKind kind = FileKind::none;
    std::uint64_t size = 0;
    Date modified;
    uid_t owner = 0;
    std::uint64_t linkCount = 0;
};

struct DirectoryEntry {
    std::string name;
    FileKind kind = FileKind::none;
    Date modified;
};

// The answer of readFile(): the bytes, or why there are none. Failures of
// the system itself (permissions, I/O) are thrown instead.
struct FileRead {
    enum class Outcome { read, missing, symbolicLink, notRegular, tooLarge };
    Outcome outcome = Outcome::missing;
    std::string bytes;

    // For stores that answer every unsound entry alike: the bytes, none when
    // nothing was there, and `refuse()` (which throws) for a link, another
    // kind of entry or a larger file.
    template <class Refuse>
    std::optional<std::string> bytesOrRefuse(Refuse&& refuse) &&
    {
        if (outcome == Outcome::missing)
            return std::nullopt;
        if (outcome != Outcome::read)
            refuse();
        return std::move(bytes);
    }
};

// The answer of readText(): the text, or why there is none, as readFile's.
struct FileTextRead {
    FileRead::Outcome outcome = FileRead::Outcome::missing;
    PaddedText text;
};

enum class CreateOutcome { created, alreadyExists };

// Buffered output into the temporary file of a streamed replacement.
class FileSink {
public:
    void write(std::string_view bytes);

private:
    friend class LocalFiles;
    FileSink(FileCalls& calls, int fd, const std::filesystem::path& path) : m_calls(calls), m_fd(fd), m_path(path) {}
    void flush();

    FileCalls& m_calls;
    int m_fd;
    const std::filesystem::path& m_path;
    std::string m_buffer;
};

// The one way the core and the storage touch files. Writes replace files
// atomically with mode 0600 so that a failure at any point leaves the old
// file intact; reads and removals never follow a symbolic link. Every
// failure is a FileError with the path and errno.
class LocalFiles {
public:
    using Writer = std::function<void(FileSink&)>;

    LocalFiles();
    explicit LocalFiles(FileCalls& calls);

    // Writes `bytes` to a temporary file in the same folder (mode 0600
    // whatever the umask), syncs it, renames it over `path` and syncs the
    // folder. On a failure before the rename the temporary file is removed
    // and the old file is untouched. `temporaryName` replaces the default,
    // hidden name, which never ends in ".json".
    void replaceAtomically(const std::filesystem::path& path, std::string_view bytes,
        const std::optional<std::string>& temporaryName = std::nullopt) const;
    // The same, with the content streamed by `writer`, so a large document
    // is never held twice in memory. An exception of the writer aborts the
    // replacement and passes through.
    void replaceAtomically(const std::filesystem::path& path, const Writer& writer,
        const std::optional<std::string>& temporaryName = std::nullopt) const;
    // The same without syncing the file or its folder, for reports of the
    // running process that must not wait on the disk: readers and a killed
    // process still find the old file or the new one whole, but a power loss
    // may lose the replacement.
    void replaceWithoutSync(const std::filesystem::path& path, std::string_view bytes) const;
    // Writes `bytes` at `offset` of the regular file at `path` and syncs its
    // data: no new file, rename or folder sync, so far cheaper than a
    // replacement, but not atomic: a failure or a crash may leave the range
    // partly written, and only a format that survives a torn range may use
    // it. With `fresh` the file is created (mode 0600) or emptied first and
    // its folder synced, so its name survives a crash too.
    void writeInPlace(
        const std::filesystem::path& path, std::uint64_t offset, std::string_view bytes, bool fresh) const;
    // One range of an in-place write.
    struct PlacedBytes {
        std::uint64_t offset = 0;
        std::string_view bytes;
    };
    // The same for several ranges, written in order and synced once.
    void writeInPlace(const std::filesystem::path& path, std::span<const PlacedBytes> ranges, bool fresh) const;
    // Creates `path` with `bytes` (mode 0600) only when nothing exists
    // there; an existing file is never touched, whatever it is.
    CreateOutcome createExclusive(const std::filesystem::path& path, std::string_view bytes) const;

    // Creates the missing folders with mode 0700, then sets the folder
    // itself to 0700.
    void makePrivateDirectory(const std::filesystem::path& path) const;
    // Creates the missing folders with mode 0700; existing ones stay as
    // they are.
    void createDirectories(const std::filesystem::path& path) const;

    FileStatus status(const std::filesystem::path& path) const;
    // Reads a regular file of at most `maxBytes` bytes. A link at the path,
    // even a dangling one, is never followed, and a FIFO never blocks: what
    // is read is what was checked.
    FileRead readFile(const std::filesystem::path& path, std::uint64_t maxBytes) const;
    // The same, for a parser that reads the text in place. A large file is
    // mapped rather than copied, under a read lease: whoever opens it for
    // writing or truncates it meanwhile waits until the text is released,
    // so its bytes neither change nor vanish under the parser (reading a
    // mapping that a truncation cut short kills the process). Where no
    // lease is granted (a writer already holds the file open, a file system
    // without leases) or no mapping is made, the file is read.
    FileTextRead readText(const std::filesystem::path& path, std::uint64_t maxBytes) const;
    // Every entry of `folder`, hidden ones included, sorted by name.
    std::vector<DirectoryEntry> list(const std::filesystem::path& folder) const;
    // Refuses a link at `path` (ELOOP).
    void setMode(const std::filesystem::path& path, mode_t mode) const;
    // With `noReplace`, an existing target fails with EEXIST.
    void move(const std::filesystem::path& from, const std::filesystem::path& to, bool noReplace) const;
    // Removes one file, link or empty folder.
    void remove(const std::filesystem::path& path) const;
    // Removes a folder with everything in it; a link inside is removed, never
    // followed.
    void removeTree(const std::filesystem::path& path) const;

    // True for the failure of an operation on a path where nothing exists.
    static bool isMissing(const FileError& error);
    // The operation of the FileError thrown when the temporary file of a
    // replacement cannot be created, for callers that refuse that step
    // differently from a failed write or rename.
    static constexpr std::string_view temporaryCreation = "create temporary file";

private:
    class Descriptor;
    class TemporaryFile;

    enum class Sync : bool { no, yes };
    void replaceWith(const std::filesystem::path& path, const std::optional<std::string>& temporaryName,
        const Writer& writer, Sync sync) const;
    TemporaryFile writeTemporary(
        const std::filesystem::path& folder, const std::string& name, const Writer& writer, Sync sync) const;
    void syncFolder(const std::filesystem::path& folder) const;
    // The open regular file at `path` within `maxBytes`, or none with the
    // outcome that refuses it in `refusal`.
    std::optional<Descriptor> openRegular(const std::filesystem::path& path, std::uint64_t maxBytes,
        struct stat& info, FileRead::Outcome& refusal) const;
    FileRead readOpened(
        Descriptor& fd, const std::filesystem::path& path, const struct stat& info, std::uint64_t maxBytes) const;
    std::optional<PaddedText> mapUnderLease(Descriptor& fd, std::size_t size) const;
    void createMissingFolders(const std::filesystem::path& path) const;
    void removeContents(int directory, const std::filesystem::path& path) const;

    FileCalls& m_calls;
};

} // namespace skeinwell
