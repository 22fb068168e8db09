// Replacing a file keeps what the operator set on it: its permission bits,
// and its owner and group where the process may set them.

#include "base/AtomicFile.h"

#include "support/TempDir.h"
#include "support/Umask.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using pxwtest::ReadWholeFile;
using pxwtest::TempDir;
using pxwtest::WriteWholeFile;

struct stat StatOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info;
}

TEST(AtomicFile, TheReplacementKeepsThePermissionBitsOfTheReplacedFile)
{
    // The mask would give 0644 to a new file; none of these is that.
    Umask umask(022);
    // 0400 and 0000 deny an ordinary owner write access, so replacing must not depend on opening
    // the old file for writing.
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0660), mode_t(0666), mode_t(0604),
                        mode_t(0400), mode_t(0755), mode_t(0000)}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TempDir dir;
        const std::string path = dir.file("sources.pxw");
        WriteWholeFile(path, "old\n");
        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
        ASSERT_EQ("", ReplaceFileAtomically(path, "new\n"));
        // 07777 drops the file-type bits that st_mode also carries but keeps the set-id and sticky
        // bits, so an unwanted extra bit fails too.
        EXPECT_EQ(mode, StatOf(path).st_mode & 07777);
        EXPECT_EQ("new\n", ReadWholeFile(path));
    }
}

TEST(AtomicFile, ANewFileGetsTheDefaultPermissions)
{
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        // Scoped to the round, so the earlier mask is back before the next one is set.
        Umask umask(mask);
        TempDir dir;
        const std::string path = dir.file("new.preset");
        ASSERT_EQ("", ReplaceFileAtomically(path, "2 0 0 0 0 0 0 0 0 0\n"));
        // Mask 027 turns 0666 into 0640, and 077 turns it into 0600.
        EXPECT_EQ(0666 & ~mask, StatOf(path).st_mode & 07777) << "umask " << mask;
    }
}

TEST(AtomicFile, TheReplacementKeepsOwnerAndGroupWhereTheProcessMaySetThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a privileged process may give a file to another user";
    // The pairs change user and group together and one at a time; {1, 2} would show the two being
    // swapped.
    struct Case {
        uid_t uid;
        gid_t gid;
    } cases[] = {{65534, 65534}, {65534, 0}, {0, 65534}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uid) + ":" + std::to_string(c.gid));
        TempDir dir;
        const std::string path = dir.file("pxw-manager.conf");
        WriteWholeFile(path, "old\n");
        ASSERT_EQ(0, ::chown(path.c_str(), c.uid, c.gid));
        ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
        ASSERT_EQ("", ReplaceFileAtomically(path, "new\n"));
        const struct stat info = StatOf(path);
        EXPECT_EQ(c.uid, info.st_uid);
        EXPECT_EQ(c.gid, info.st_gid);
        EXPECT_EQ(0640u, info.st_mode & 07777);
    }
}

TEST(AtomicFile, EveryNameTheFileSystemTakesCanBeReplaced)
{
    // 255 bytes is the usual Linux limit for a name, so a temporary name made by appending a
    // suffix to the target's would fail there.
    for (size_t length : {size_t(1), size_t(200), size_t(240), size_t(255)}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const std::string path = dir.file(std::string(length, 'n'));
        // The first call creates the file and the second replaces it, so both roads run at each
        // length.
        ASSERT_EQ("", ReplaceFileAtomically(path, "first\n"));
        ASSERT_EQ("", ReplaceFileAtomically(path, "second\n"));
        EXPECT_EQ("second\n", ReadWholeFile(path));
    }
    TempDir dir;
    // One byte past the limit must give a message, since an empty string means success.
    EXPECT_NE("", ReplaceFileAtomically(dir.file(std::string(256, 'n')), "x"));
}

} // namespace
