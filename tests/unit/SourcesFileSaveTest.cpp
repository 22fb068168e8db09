/*
 * Checks that a save replaces the sources file as a whole or, when it fails, leaves the old
 * content in place. The tests save into a temporary directory and then look at the disk: content,
 * permissions, links and stray names. SaveSourcesTo returns an error text, and an empty one means
 * success. FileSizeLimit makes a write fail partway, and FileNamesIn shows whether a failed or
 * finished save left another file behind.
 */
#include "sources/SourcesFile.h"

#include "support/KillWhileWriting.h"
#include "support/TempDir.h"
#include "support/Umask.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pxwtest::ReadWholeFile;
using pxwtest::TempDir;
using pxwtest::WriteWholeFile;

// A table whose file is large enough that writing it takes many system calls.
SourceTable FullTable(char fill)
{
    SourceTable table;
    for (int n = 0; n < kSourceCount; ++n) {
        table[n].used = 1;
        table[n].type = n % 18;
        table[n].channel = n;
        // The length depends only on n, not on the fill character, so two full tables format to
        // texts of equal size that differ in content.
        table[n].address = "/video/" + std::string(250, fill) + std::to_string(n);
    }
    return table;
}

std::vector<std::string> FileNamesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(directory))
        names.push_back(item.path().filename().string());
    return names;
}

// Lets this process write no file beyond `bytes`, with the signal that would
// otherwise end it ignored, for the life of the object.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Writing past the limit raises SIGXFSZ, which ends the process by default; when ignored,
        // the write fails with EFBIG instead. It is ignored before the limit drops, and the
        // destructor lifts the limit before restoring the handler.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered, because an unprivileged process could not raise a
        // lowered hard limit again.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

TEST(SourcesFileSave, EmptyTableLeavesAnExistingEmptyFile)
{
    TempDir dir;
    const std::string path = dir.file("sources.pxw");
    WriteWholeFile(path, "1 2 3 3 3 old\n");
    ASSERT_EQ("", SaveSourcesTo(path, SourceTable{}));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(0u, std::filesystem::file_size(path));
    EXPECT_EQ(std::vector<std::string>{"sources.pxw"}, FileNamesIn(dir.path()));
}

TEST(SourcesFileSave, FailedWriteKeepsTheOldFileWhole)
{
    TempDir dir;
    const std::string path = dir.file("sources.pxw");
    const std::string old = "       1        2        3        3        3 old\n";
    WriteWholeFile(path, old);

    std::string error;
    {
        // The old line has 49 bytes, so the limit is 59, while the first new row alone needs 45 +
        // 258 + 1 = 304. The block lifts the limit before the checks run.
        FileSizeLimit limit(old.size() + 10);
        error = SaveSourcesTo(path, FullTable('n'));
    }
    EXPECT_NE("", error);
    EXPECT_EQ(old, ReadWholeFile(path));
    EXPECT_EQ(std::vector<std::string>{"sources.pxw"}, FileNamesIn(dir.path()));
}

TEST(SourcesFileSave, FailuresToCreateOrReplaceKeepTheOldFileWhole)
{
    TempDir dir;
    const std::string path = dir.file("sources.pxw");
    WriteWholeFile(path, "1 2 3 3 3 old\n");

    // A directory in the way of the rename.
    const std::string blocked = dir.file("blocked");
    std::filesystem::create_directory(blocked);
    EXPECT_NE("", SaveSourcesTo(blocked, FullTable('x')));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));

    // A folder that does not exist.
    EXPECT_NE("", SaveSourcesTo(dir.file("missing/sources.pxw"), FullTable('x')));

    EXPECT_EQ("1 2 3 3 3 old\n", ReadWholeFile(path));
    // The two names are sources.pxw and blocked; a third would be left over from a failed save.
    EXPECT_EQ(2u, FileNamesIn(dir.path()).size());
}

TEST(SourcesFileSave, ANewFileHasTheDefaultPermissionsOfANewFile)
{
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        Umask umask(mask);
        TempDir dir;
        const std::string path = dir.file("sources.pxw");
        ASSERT_EQ("", SaveSourcesTo(path, FullTable('p')));
        struct stat info {};
        ASSERT_EQ(0, ::stat(path.c_str(), &info));
        // Mask 022 gives 0644, 027 gives 0640 and 077 gives 0600. A file from mkstemp, renamed as
        // it is, would have 0600 and fail the first two.
        EXPECT_EQ(0666 & ~mask, info.st_mode & 0777) << "umask " << std::oct << mask;
    }
}

TEST(SourcesFileSave, KillingTheWriterNeverLeavesAPartialFile)
{
    TempDir dir;
    const std::string path = dir.file("sources.pxw");
    const SourceTable first = FullTable('a');
    const SourceTable second = FullTable('b');
    const std::string firstText = FormatSources(first);
    const std::string secondText = FormatSources(second);
    // The check accepts only the two full texts, so a complete file has to exist before the first
    // kill.
    ASSERT_EQ("", SaveSourcesTo(path, first));

    pxwtest::KillWhileWriting(
        25, [&](int i) { SaveSourcesTo(path, i % 2 ? first : second); },
        [&](int attempt) {
            const std::string content = ReadWholeFile(path);
            EXPECT_TRUE(content == firstText || content == secondText)
                << "attempt " << attempt << ": " << content.size() << " bytes";
        });
}

TEST(SourcesFileSave, ALinkedFileIsReplacedWhereTheLinkPoints)
{
    TempDir dir;
    const std::string target = dir.file("shared.pxw");
    const std::string link = dir.file("sources.pxw");
    WriteWholeFile(target, "1 2 3 3 3 old\n");
    std::filesystem::create_symlink(target, link);

    SourceTable table;
    table[4].used = 1;
    table[4].address = "new";
    ASSERT_EQ("", SaveSourcesTo(link, table));
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave the target old.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(FormatSources(table), ReadWholeFile(target));
}

} // namespace
