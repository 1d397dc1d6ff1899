#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "SkeinwellCore/Files/LocalFiles.hpp"

using namespace skeinwell;
namespace fs = std::filesystem;

namespace {

// The real calls, with failures injected on demand, the way a failing
// device would produce them. Counters are 1-based; 0 means never.
class FaultyFileCalls : public PosixFileCalls {
public:
    int failWriteAt = 0;
    int writeError = ENOSPC;
    size_t writeChunk = 0; // at most this many bytes per write: short writes
    int interruptedWrites = 0;
    int failFsyncAt = 0;
    int failCloseWith = 0;
    int failCreateWith = 0;
    int failRenameWith = 0;
    int failLinkWith = 0;
    std::string lastRenameSource;
    int failLeaseWith = 0;
    int failSignalChoiceWith = 0;
    int failMapAt = 0;
    // Runs as the lease is asked for, as another writer would.
    std::function<void()> beforeLease;
    int maps = 0;
    int unmaps = 0;
    int opens = 0;
    int closes = 0;

    ssize_t write(int fd, const void* buffer, size_t count) override
    {
        return faultyWrite(count, [&](size_t allowed) { return PosixFileCalls::write(fd, buffer, allowed); });
    }
    ssize_t positionalWrite(int fd, const void* buffer, size_t count, off_t offset) override
    {
        return faultyWrite(
            count, [&](size_t allowed) { return PosixFileCalls::positionalWrite(fd, buffer, allowed, offset); });
    }
    int fsync(int fd) override { return ++m_fsyncs == failFsyncAt ? fault(EIO) : PosixFileCalls::fsync(fd); }
    int dataSync(int fd) override { return ++m_fsyncs == failFsyncAt ? fault(EIO) : PosixFileCalls::dataSync(fd); }
    int close(int fd) override
    {
        ++closes;
        const int result = PosixFileCalls::close(fd);
        return failCloseWith != 0 ? fault(std::exchange(failCloseWith, 0)) : result;
    }
    int openAt(int directory, const char* path, int flags, mode_t mode) override
    {
        if ((flags & O_CREAT) != 0 && failCreateWith != 0)
            return fault(failCreateWith);
        const int fd = PosixFileCalls::openAt(directory, path, flags, mode);
        opens += fd >= 0 ? 1 : 0;
        return fd;
    }
    int fcntl(int fd, int command, int argument) override
    {
        if (command == F_SETSIG && failSignalChoiceWith != 0)
            return fault(failSignalChoiceWith);
        if (command == F_SETLEASE && argument == F_RDLCK) {
            if (beforeLease)
                beforeLease();
            if (failLeaseWith != 0)
                return fault(failLeaseWith);
        }
        return PosixFileCalls::fcntl(fd, command, argument);
    }
    void* map(void* address, size_t length, int protection, int flags, int fd, off_t offset) override
    {
        if (++maps == failMapAt) {
            errno = ENOMEM;
            return MAP_FAILED;
        }
        return PosixFileCalls::map(address, length, protection, flags, fd, offset);
    }
    int unmap(void* address, size_t length) override
    {
        ++unmaps;
        return PosixFileCalls::unmap(address, length);
    }
    int renameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) override
    {
        lastRenameSource = from;
        return failRenameWith != 0 ? fault(failRenameWith)
                                   : PosixFileCalls::renameAt(fromDirectory, from, toDirectory, to, flags);
    }
    int linkAt(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) override
    {
        return failLinkWith != 0 ? fault(failLinkWith)
                                 : PosixFileCalls::linkAt(fromDirectory, from, toDirectory, to, flags);
    }

private:
    template <class Write>
    ssize_t faultyWrite(size_t count, const Write& write)
    {
        ++m_writes;
        if (m_writes <= interruptedWrites)
            return fault(EINTR);
        if (m_writes == failWriteAt)
            return fault(writeError);
        return write(writeChunk > 0 ? std::min(count, writeChunk) : count);
    }
    static int fault(int error)
    {
        errno = error;
        return -1;
    }
    int m_writes = 0;
    int m_fsyncs = 0;
};

struct ReplaceFault {
    const char* name;
    std::function<void(FaultyFileCalls&)> arrange;
    int expectedErrno; // 0: the replacement succeeds
    bool newContentInPlace;
};

class LocalFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "local-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void plant(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static mode_t modeOf(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        return info.st_mode & 07777;
    }
    std::vector<std::string> namesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const DirectoryEntry& entry : LocalFiles().list(folder))
            names.push_back(entry.name);
        return names;
    }
    template <class Operation>
    static int errnoOf(Operation&& operation)
    {
        try {
            operation();
        } catch (const FileError& error) {
            return error.code().value();
        }
        return 0;
    }

    // Replaces a planted file through `replace` under each fault: what is
    // left is the old file or the new one (owner-only), and no temporary file.
    void expectReplacements(const std::vector<ReplaceFault>& faults,
        const std::function<void(const LocalFiles&, const fs::path&, const std::string&)>& replace) const
    {
        const std::string oldBytes = "{\"old\":true}";
        const std::string newBytes(20'000, 'n');
        for (const ReplaceFault& fault : faults) {
            SCOPED_TRACE(fault.name);
            const fs::path target = root / "activity.json";
            plant(target, oldBytes);
            FaultyFileCalls faulty;
            fault.arrange(faulty);
            EXPECT_EQ(errnoOf([&] { replace(LocalFiles(faulty), target, newBytes); }), fault.expectedErrno);
            EXPECT_EQ(contents(target), fault.newContentInPlace ? newBytes : oldBytes);
            if (fault.newContentInPlace) {
                EXPECT_EQ(modeOf(target), 0600u);
            }
            EXPECT_EQ(namesIn(root), std::vector<std::string>{"activity.json"});
        }
    }

    fs::path root;
    FaultyFileCalls calls;
    LocalFiles files{calls};
};

TEST_F(LocalFilesTest, FailedReplacementsLeaveTheOldFileAndNoTemporaryFile)
{
    const std::vector<ReplaceFault> faults = {
        {"disk full at the third write",
            [](auto& c) {
                c.writeChunk = 4096;
                c.failWriteAt = 3;
            },
            ENOSPC, false},
        {"short writes", [](auto& c) { c.writeChunk = 1000; }, 0, true},
        {"interrupted writes", [](auto& c) { c.interruptedWrites = 2; }, 0, true},
        {"file sync fails", [](auto& c) { c.failFsyncAt = 1; }, EIO, false},
        {"close reports a deferred error", [](auto& c) { c.failCloseWith = EIO; }, EIO, false},
        {"rename fails", [](auto& c) { c.failRenameWith = EACCES; }, EACCES, false},
        {"temporary file refused", [](auto& c) { c.failCreateWith = EACCES; }, EACCES, false},
        // The rename has happened: the new content is in place, but it is
        // not known to survive a crash, so the caller hears of it.
        {"folder sync fails", [](auto& c) { c.failFsyncAt = 2; }, EIO, true},
    };
    expectReplacements(faults, [](const LocalFiles& files, const fs::path& target, const std::string& bytes) {
        files.replaceAtomically(target, bytes);
    });
}

// A report of the running process is replaced without waiting on the disk,
// yet never left half written.
TEST_F(LocalFilesTest, AnUnsyncedReplacementNeverSyncsYetLeavesNoHalfFile)
{
    const std::vector<ReplaceFault> faults = {
        // Any sync would fail the replacement.
        {"every sync fails", [](auto& c) { c.failFsyncAt = 1; }, 0, true},
        {"disk full at the second write",
            [](auto& c) {
                c.writeChunk = 4096;
                c.failWriteAt = 2;
            },
            ENOSPC, false},
        {"rename fails", [](auto& c) { c.failRenameWith = EACCES; }, EACCES, false},
    };
    expectReplacements(faults, [](const LocalFiles& files, const fs::path& target, const std::string& bytes) {
        files.replaceWithoutSync(target, bytes);
    });
}

// Callers refuse a temporary file that cannot be made differently from a
// write or rename that fails: only that step carries its operation.
TEST_F(LocalFilesTest, FailedCreationOfTheTemporaryFileIsToldApartFromLaterSteps)
{
    const std::vector<std::pair<std::function<void(FaultyFileCalls&)>, bool>> faults = {
        {[](auto& c) { c.failCreateWith = EACCES; }, true},
        {[](auto& c) { c.failWriteAt = 1; }, false},
        {[](auto& c) { c.failRenameWith = EIO; }, false},
    };
    for (const auto& [arrange, isCreation] : faults) {
        FaultyFileCalls faulty;
        arrange(faulty);
        try {
            LocalFiles(faulty).replaceAtomically(root / "copy.json", "{}", ".write-1");
            ADD_FAILURE() << "replaced";
        } catch (const FileError& error) {
            EXPECT_EQ(error.operation() == LocalFiles::temporaryCreation, isCreation) << error.what();
        }
    }
}

TEST_F(LocalFilesTest, StreamedReplacementWritesEverythingAndAWriterFailureLosesNothing)
{
    const fs::path target = root / "state.json";
    plant(target, "old");
    std::string expected;
    files.replaceAtomically(target, [&](FileSink& sink) {
        for (int i = 0; i < 5000; ++i) {
            const std::string piece = "{\"piece\":" + std::to_string(i) + "}";
            expected += piece;
            sink.write(piece);
        }
        const std::string large(600'000, 'x'); // larger than the sink's buffer
        expected += large;
        sink.write(large);
    });
    EXPECT_EQ(contents(target), expected);

    EXPECT_THROW(files.replaceAtomically(target,
                     [](FileSink& sink) {
                         sink.write("partial");
                         throw std::length_error("encoder failed");
                     }),
        std::length_error);
    EXPECT_EQ(contents(target), expected);
    EXPECT_EQ(namesIn(root), std::vector<std::string>{"state.json"});
}

TEST_F(LocalFilesTest, TemporaryNamesAreHiddenOrTheCallersOwnAndNeverOverwriteAnything)
{
    const fs::path target = root / "reply.json";
    files.replaceAtomically(target, "1");
    const std::string defaultName = fs::path(calls.lastRenameSource).filename().string();
    EXPECT_TRUE(defaultName.starts_with(".reply.json.")) << defaultName;
    EXPECT_FALSE(defaultName.ends_with(".json")) << defaultName;

    const std::string own = ".workflow-write-6F9619FF-8B86-D011-B42D-00C04FC964FF";
    files.replaceAtomically(target, "2", own);
    EXPECT_EQ(fs::path(calls.lastRenameSource).filename().string(), own);
    EXPECT_EQ(contents(target), "2");

    // A file already at the temporary name is someone else's: refused, kept.
    plant(root / own, "foreign");
    EXPECT_EQ(errnoOf([&] { files.replaceAtomically(target, "3", own); }), EEXIST);
    EXPECT_EQ(contents(root / own), "foreign");
    EXPECT_EQ(contents(target), "2");
}

TEST_F(LocalFilesTest, CreateExclusiveNeverTouchesWhatIsAlreadyThere)
{
    const fs::path key = root / "redaction-scope.key";
    EXPECT_EQ(files.createExclusive(key, std::string(32, 'k')), CreateOutcome::created);
    EXPECT_EQ(contents(key), std::string(32, 'k'));
    EXPECT_EQ(modeOf(key), 0600u);

    EXPECT_EQ(files.createExclusive(key, std::string(32, 'x')), CreateOutcome::alreadyExists);
    EXPECT_EQ(contents(key), std::string(32, 'k'));

    // A dangling link at the path is something that exists: nothing is
    // created where it points.
    const fs::path owner = root / "legacy-owner.json";
    fs::create_symlink(root / "elsewhere.json", owner);
    EXPECT_EQ(files.createExclusive(owner, "{}"), CreateOutcome::alreadyExists);
    EXPECT_FALSE(fs::exists(root / "elsewhere.json"));
    EXPECT_EQ(namesIn(root), (std::vector<std::string>{"legacy-owner.json", "redaction-scope.key"}));
}

TEST_F(LocalFilesTest, FailedCreateExclusiveLeavesNothingBehind)
{
    const fs::path target = root / "legacy-owner.json";
    FaultyFileCalls linkRefused;
    linkRefused.failLinkWith = EPERM;
    EXPECT_EQ(errnoOf([&] { LocalFiles(linkRefused).createExclusive(target, "{}"); }), EPERM);
    FaultyFileCalls diskFull;
    diskFull.failWriteAt = 1;
    EXPECT_EQ(errnoOf([&] { LocalFiles(diskFull).createExclusive(target, "{}"); }), ENOSPC);
    EXPECT_TRUE(namesIn(root).empty());
}

struct ReadCase {
    const char* name;
    std::function<void(const fs::path&)> arrange;
    FileRead::Outcome expected;
    std::string bytes;
};

TEST_F(LocalFilesTest, ReadsOnlyRegularFilesWithinTheLimitAndNeverFollowsLinks)
{
    const fs::path regular = root / "regular";
    plant(regular, "0123456789");
    const std::vector<ReadCase> cases = {
        {"regular file at the limit", [&](auto& p) { plant(p, "0123456789"); }, FileRead::Outcome::read, "0123456789"},
        {"empty file", [&](auto& p) { plant(p, ""); }, FileRead::Outcome::read, ""},
        {"one byte over the limit", [&](auto& p) { plant(p, "0123456789A"); }, FileRead::Outcome::tooLarge, ""},
        {"nothing there", [](auto&) {}, FileRead::Outcome::missing, ""},
        {"link to a regular file", [&](auto& p) { fs::create_symlink(regular, p); }, FileRead::Outcome::symbolicLink,
            ""},
        {"dangling link", [&](auto& p) { fs::create_symlink(root / "gone", p); }, FileRead::Outcome::symbolicLink, ""},
        {"FIFO without a writer", [](auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, FileRead::Outcome::notRegular,
            ""},
        {"folder", [](auto& p) { fs::create_directory(p); }, FileRead::Outcome::notRegular, ""},
    };
    int index = 0;
    for (const ReadCase& readCase : cases) {
        SCOPED_TRACE(readCase.name);
        const fs::path path = root / ("case-" + std::to_string(index++));
        readCase.arrange(path);
        const FileRead read = files.readFile(path, 10);
        EXPECT_EQ(read.outcome, readCase.expected);
        EXPECT_EQ(read.bytes, readCase.bytes);
        const FileTextRead text = files.readText(path, 10);
        EXPECT_EQ(text.outcome, readCase.expected);
        EXPECT_EQ(text.text.view(), readCase.bytes);
    }
}

// A file larger than the stretch the read lengthens its buffer by at a
// time comes back whole, byte for byte, at its limit and around the
// stretch's edges; one byte over a large limit is still refused.
TEST_F(LocalFilesTest, ReadsLargeFilesWholeAndRefusesThemOverTheLimit)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    for (const std::size_t size : {mebibyte - 1, mebibyte, mebibyte + 1, 3 * mebibyte + 5}) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        const fs::path path = root / ("large-" + std::to_string(size));
        plant(path, content);
        const FileRead read = files.readFile(path, size);
        EXPECT_EQ(read.outcome, FileRead::Outcome::read);
        EXPECT_TRUE(read.bytes == content);
        EXPECT_EQ(files.readFile(path, size - 1).outcome, FileRead::Outcome::tooLarge);
    }
}

namespace {

std::string patterned(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return content;
}

// Touches every byte a parser may read past the text's end: an unreadable
// one ends the test with a fault.
unsigned paddingSum(const PaddedText& text)
{
    const volatile char* after = text.view().data() + text.view().size();
    unsigned sum = 0;
    for (std::size_t i = 0; i < PaddedText::padding; ++i)
        sum += static_cast<unsigned char>(after[i]);
    return sum;
}

// Whether a writer could open `path` now without waiting for a lease.
bool writerGetsIn(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

} // namespace

// Large texts are mapped, small ones read; either way the bytes are the
// file's, the parser's room past the end can be read (also where the file
// ends on a page's edge or just before it), and releasing the text leaves
// no mapping, descriptor or lease behind.
TEST_F(LocalFilesTest, TextsComeBackWholeWithRoomPastTheirEndMappedOrRead)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (const std::size_t size : {mebibyte - 1, mebibyte, mebibyte + 1, 2 * mebibyte - PaddedText::padding / 2,
             2 * mebibyte - PaddedText::padding, 3 * mebibyte + 5, 3 * mebibyte + page - 1}) {
        SCOPED_TRACE(size);
        const std::string content = patterned(size);
        const fs::path path = root / ("large-" + std::to_string(size));
        plant(path, content);
        calls = FaultyFileCalls();
        {
            const FileTextRead read = files.readText(path, size);
            EXPECT_EQ(read.outcome, FileRead::Outcome::read);
            EXPECT_TRUE(read.text.view() == content);
            paddingSum(read.text);
            EXPECT_EQ(calls.maps > 0, size >= mebibyte);
        }
        EXPECT_EQ(calls.unmaps, size >= mebibyte ? 1 : 0);
        EXPECT_EQ(calls.closes, calls.opens);
        EXPECT_TRUE(writerGetsIn(path));
        EXPECT_EQ(files.readText(path, size - 1).outcome, FileRead::Outcome::tooLarge);
    }
}

// Whenever the file cannot be held unchanged under a mapping, it is read
// instead: the same bytes, and nothing is left mapped, open or leased.
TEST_F(LocalFilesTest, ATextThatCannotBeMappedSafelyIsRead)
{
    const std::size_t size = std::size_t{2} << 20;
    const std::string content = patterned(size);
    const std::string shorter = patterned(size / 2 + 3);
    const fs::path path = root / "document";
    struct Case {
        const char* name;
        std::function<void(FaultyFileCalls&)> arrange;
        const std::string& expected;
    };
    const std::vector<Case> cases = {
        {"no lease on this file system", [](auto& c) { c.failLeaseWith = EINVAL; }, content},
        {"the lease's signal is refused", [](auto& c) { c.failSignalChoiceWith = EINVAL; }, content},
        {"no room to reserve", [](auto& c) { c.failMapAt = 1; }, content},
        {"the file cannot be mapped", [](auto& c) { c.failMapAt = 2; }, content},
        {"cut short before the lease held it",
            [&](auto& c) { c.beforeLease = [&] { plant(path, shorter); }; }, shorter},
    };
    for (const Case& readCase : cases) {
        SCOPED_TRACE(readCase.name);
        plant(path, content);
        calls = FaultyFileCalls();
        readCase.arrange(calls);
        const FileTextRead read = files.readText(path, size);
        EXPECT_EQ(read.outcome, FileRead::Outcome::read);
        EXPECT_TRUE(read.text.view() == readCase.expected);
        paddingSum(read.text);
        EXPECT_EQ(calls.unmaps, calls.failMapAt == 2 ? 1 : 0);
        EXPECT_EQ(calls.closes, calls.opens);
        EXPECT_TRUE(writerGetsIn(path));
    }
}

// The lease is what makes the mapping safe: a writer that would truncate
// the file while a mapped text is held is kept out until it is released,
// and a file a writer already holds open is read, not mapped.
TEST_F(LocalFilesTest, AMappedTextKeepsWritersOutUntilItIsReleased)
{
    const std::size_t size = std::size_t{2} << 20;
    const std::string content = patterned(size);
    const fs::path path = root / "document";
    plant(path, content);
    std::optional<FileTextRead> read = files.readText(path, size);
    ASSERT_EQ(calls.maps, 2);
    const int refused = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    const int refusal = errno;
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(refusal, EWOULDBLOCK);
    EXPECT_EQ(fs::file_size(path), size);
    EXPECT_TRUE(read->text.view() == content);
    read.reset();
    EXPECT_TRUE(writerGetsIn(path));

    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    calls = FaultyFileCalls();
    read = files.readText(path, size);
    EXPECT_EQ(calls.maps, 0);
    EXPECT_TRUE(read->text.view() == content);
    ::close(writer);
}

// A write in place changes only its range, whole however the calls cut it;
// a fresh one starts the file over, owner-only. What it cannot write to is
// refused without waiting, and a failed write or sync is reported.
TEST_F(LocalFilesTest, WritesInPlaceOnlyIntoRegularFiles)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&, FaultyFileCalls&)> arrange;
        std::uint64_t offset;
        bool fresh;
        int expectedErrno;
        std::optional<std::string> expected; // the file afterwards
    };
    const std::vector<Case> cases = {
        {"a new file", [](auto&, auto&) {}, 0, true, 0, "abcd"},
        {"a longer file started afresh", [](auto& p, auto&) { plant(p, "0123456789"); }, 0, true, 0, "abcd"},
        {"in the middle", [](auto& p, auto&) { plant(p, "0123456789"); }, 3, false, 0, "012abcd789"},
        {"cut into short, interrupted writes",
            [](auto& p, auto& c) {
                plant(p, "0123456789");
                c.writeChunk = 1;
                c.interruptedWrites = 2;
            },
            3, false, 0, "012abcd789"},
        {"past the end", [](auto& p, auto&) { plant(p, "01"); }, 4, false, 0, std::string("01\0\0abcd", 8)},
        {"nothing there", [](auto&, auto&) {}, 0, false, ENOENT, std::nullopt},
        {"a link", [&](auto& p, auto&) { fs::create_symlink(root / "target", p); }, 0, true, ELOOP, std::nullopt},
        {"a FIFO without a reader", [](auto& p, auto&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 0, false, ENXIO,
            std::nullopt},
        {"a folder", [](auto& p, auto&) { fs::create_directory(p); }, 0, false, EISDIR, std::nullopt},
        {"a failed write",
            [](auto& p, auto& c) {
                plant(p, "0123456789");
                c.failWriteAt = 1;
            },
            3, false, ENOSPC, "0123456789"},
        {"a failed sync",
            [](auto& p, auto& c) {
                plant(p, "0123456789");
                c.failFsyncAt = 1;
            },
            3, false, EIO, std::nullopt},
    };
    plant(root / "target", "kept");
    const mode_t previous = umask(0);
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FaultyFileCalls faulty;
        const fs::path path = root / ("in-place-" + std::to_string(index++));
        test.arrange(path, faulty);
        EXPECT_EQ(errnoOf([&] { LocalFiles(faulty).writeInPlace(path, test.offset, "abcd", test.fresh); }),
            test.expectedErrno);
        if (test.expected) {
            EXPECT_EQ(contents(path), *test.expected);
        }
        if (test.expectedErrno == 0 && test.fresh) {
            EXPECT_EQ(modeOf(path), 0600u);
        }
    }
    umask(previous);
    EXPECT_EQ(contents(root / "target"), "kept");
}

TEST_F(LocalFilesTest, WrittenFilesAndFoldersAreOwnerOnlyWhateverTheUmask)
{
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = umask(mask);
        const fs::path scope = root / ("umask-" + std::to_string(mask));
        files.makePrivateDirectory(scope / "accounts" / "account-1");
        files.createDirectories(scope / "cache" / "parts");
        files.replaceAtomically(scope / "accounts" / "activity.json", "{}");
        files.createExclusive(scope / "accounts" / "redaction-scope.key", "k");
        umask(previous);
        for (const fs::path& folder :
            {scope, scope / "accounts", scope / "accounts" / "account-1", scope / "cache", scope / "cache" / "parts"})
            EXPECT_EQ(modeOf(folder), 0700u) << folder;
        EXPECT_EQ(modeOf(scope / "accounts" / "activity.json"), 0600u);
        EXPECT_EQ(modeOf(scope / "accounts" / "redaction-scope.key"), 0600u);
    }
}

TEST_F(LocalFilesTest, OnlyMakePrivateDirectoryNarrowsAnExistingFolder)
{
    const fs::path shared = root / "shared";
    fs::create_directories(shared / "inner");
    fs::permissions(shared, fs::perms(0755));
    fs::permissions(shared / "inner", fs::perms(0755));
    files.createDirectories(shared / "inner" / "new");
    EXPECT_EQ(modeOf(shared / "inner"), 0755u);
    files.makePrivateDirectory(shared / "inner");
    EXPECT_EQ(modeOf(shared / "inner"), 0700u);
    EXPECT_EQ(modeOf(shared), 0755u); // existing ancestors stay as they are

    plant(root / "file", "x");
    EXPECT_EQ(errnoOf([&] { files.createDirectories(root / "file" / "sub"); }), ENOTDIR);
}

TEST_F(LocalFilesTest, StatusTellsKindSizeTimeOwnerAndLinks)
{
    const fs::path file = root / "lease";
    plant(file, "12345");
    const timespec times[2] = {{1'700'000'000, 250'000'000}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_EQ(link(file.c_str(), (root / "second").c_str()), 0);
    fs::create_symlink(file, root / "link");

    const FileStatus status = files.status(file);
    EXPECT_EQ(status.kind, FileKind::regular);
    EXPECT_EQ(status.size, 5u);
    EXPECT_NEAR(status.modified.unixSeconds(), 1'700'000'000.25, 1e-6);
    EXPECT_EQ(status.owner, getuid());
    EXPECT_EQ(status.linkCount, 2u);
    EXPECT_EQ(files.status(root / "link").kind, FileKind::symbolicLink);
    EXPECT_EQ(files.status(root).kind, FileKind::directory);
    EXPECT_EQ(files.status(root / "missing").kind, FileKind::none);
}

TEST_F(LocalFilesTest, ListsEveryEntrySortedByNameWithItsOwnKind)
{
    plant(root / "b.json", "{}");
    plant(root / ".workflow-write-x", "");
    fs::create_directory(root / "a-folder");
    fs::create_symlink(root / "gone", root / "c-link");
    const std::vector<DirectoryEntry> entries = files.list(root);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, ".workflow-write-x");
    EXPECT_EQ(entries[1].name, "a-folder");
    EXPECT_EQ(entries[1].kind, FileKind::directory);
    EXPECT_EQ(entries[2].kind, FileKind::regular);
    EXPECT_EQ(entries[3].kind, FileKind::symbolicLink);

    try {
        files.list(root / "missing");
        FAIL() << "listing a missing folder must fail";
    } catch (const FileError& error) {
        EXPECT_TRUE(LocalFiles::isMissing(error));
        EXPECT_EQ(error.path(), root / "missing");
    }
}

TEST_F(LocalFilesTest, ModeChangesMovesAndRemovalsNeverFollowLinks)
{
    const fs::path outside = root / "outside";
    fs::create_directory(outside);
    plant(outside / "keep", "precious");
    fs::permissions(outside / "keep", fs::perms(0644));
    fs::create_symlink(outside / "keep", root / "link-to-file");

    EXPECT_EQ(errnoOf([&] { files.setMode(root / "link-to-file", 0600); }), ELOOP);
    EXPECT_EQ(modeOf(outside / "keep"), 0644u);

    const fs::path tree = root / "automatic-screenshots";
    fs::create_directories(tree / "nested");
    plant(tree / "nested" / "a.jpg", "jpeg");
    fs::create_symlink(outside, tree / "link-to-folder");
    files.removeTree(tree);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(contents(outside / "keep"), "precious");

    files.remove(root / "link-to-file");
    EXPECT_EQ(contents(outside / "keep"), "precious");
    try {
        files.remove(root / "link-to-file");
        FAIL() << "removing a missing entry must fail";
    } catch (const FileError& error) {
        EXPECT_TRUE(LocalFiles::isMissing(error));
    }

    plant(root / "old", "legacy");
    plant(root / "new", "current");
    EXPECT_EQ(errnoOf([&] { files.move(root / "old", root / "new", true); }), EEXIST);
    EXPECT_EQ(contents(root / "new"), "current");
    EXPECT_EQ(contents(root / "old"), "legacy");
    files.move(root / "old", root / "moved", true);
    EXPECT_EQ(contents(root / "moved"), "legacy");
    files.move(root / "moved", root / "new", false);
    EXPECT_EQ(contents(root / "new"), "legacy");
    files.remove(outside / "keep");
    files.remove(outside); // an empty folder
    EXPECT_FALSE(fs::exists(outside));
}

} // namespace
