// The one writer of output files: whole or not at all whichever step fails
// and whichever signal comes; links followed, permissions and owner kept,
// and what cannot be replaced whole refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "files/output_file.h"
#include "files/paths.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using files::WriteStep;

namespace {

const std::string oldContent = "the old file, whole\n";
const std::string newContent(100000, 'n');

class OutputFile : public support::TempFolderTest {
public:
    std::string put(const std::string &name, const std::string &content, mode_t mode = 0644) const
    {
        std::string file = write(name, content);
        ::chmod(file.c_str(), mode);
        return file;
    }

    static std::string read(const std::string &file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static mode_t modeOf(const std::string &file)
    {
        struct stat status {};
        ::stat(file.c_str(), &status);
        return status.st_mode & 07777;
    }

    // Every name in the folder, links and temporary files included.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(folder.path())) found.insert(entry.path().filename().string());
        return found;
    }

    // The message of the Error the write throws, or "" when it succeeds.
    static std::string writeError(const std::string &file, const files::WriteFault &fault = {})
    {
        try {
            files::writeWholeFile(file, newContent, fault);
        } catch (const files::Error &error) {
            return error.what();
        }
        return "";
    }
};

mode_t creationMode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The unnamed file refused, as on a file system that has none.
files::WriteFault namedOnly(files::WriteFault then = {})
{
    return [then](WriteStep step) {
        if (step == WriteStep::CreateUnnamed) return EOPNOTSUPP;
        return then ? then(step) : 0;
    };
}

struct Scenario {
    const char *name;
    bool oldTarget;    // a file of mode 0640 to replace; else none
    bool throughLink;  // the path written is a symbolic link to the target
    bool named;        // the file system has no unnamed files
};

void PrintTo(const Scenario &s, std::ostream *out) { *out << s.name; }

class FailingStep : public OutputFile, public ::testing::WithParamInterface<Scenario> {};

// Each step the write takes, made to fail in turn: one line naming the file
// and the system's error text, and the folder exactly as it was. Then the
// write that fails nowhere replaces the target, keeping its permissions.
TEST_P(FailingStep, LeavesTheFolderAsItWas)
{
    const Scenario &s = GetParam();
    if (s.oldTarget) put("target.json", oldContent, 0640);
    std::string written = path("target.json");
    if (s.throughLink) {
        fs::create_symlink("target.json", path("link.json"));
        written = path("link.json");
    }
    const std::set<std::string> before = names();

    std::set<WriteStep> failed;
    for (int failing = 0;; ++failing) {
        SCOPED_TRACE("failing step " + std::to_string(failing));
        int consulted = 0;
        std::optional<WriteStep> failedStep;
        files::WriteFault fault = [&](WriteStep step) {
            if (consulted++ != failing) return 0;
            failedStep = step;
            return ENOSPC;
        };
        std::string error = writeError(written, s.named ? namedOnly(fault) : fault);
        if (!failedStep) {
            EXPECT_EQ(error, "");
            break;
        }
        SCOPED_TRACE(files::writeStepName(*failedStep));
        failed.insert(*failedStep);
        EXPECT_EQ(error.rfind(written + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(std::string(": ") + std::strerror(ENOSPC)), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(names(), before);
        if (s.oldTarget) {
            EXPECT_EQ(read(path("target.json")), oldContent);
            EXPECT_EQ(modeOf(path("target.json")), 0640u);
        }
    }
    std::set<WriteStep> expected = {WriteStep::Inspect,
                                    WriteStep::Write,
                                    WriteStep::SetMode,
                                    WriteStep::Sync,
                                    WriteStep::Close,
                                    WriteStep::Rename,
                                    s.named ? WriteStep::CreateNamed : WriteStep::CreateUnnamed};
    if (!s.named) expected.insert(WriteStep::Link);
    EXPECT_EQ(failed, expected);

    EXPECT_EQ(read(path("target.json")), newContent);
    EXPECT_EQ(modeOf(path("target.json")), s.oldTarget ? 0640u : creationMode());
    EXPECT_EQ(names(), before.empty() ? std::set<std::string>{"target.json"} : before);
    if (s.throughLink) {
        EXPECT_TRUE(fs::is_symlink(path("link.json")));
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, FailingStep,
                         ::testing::Values(Scenario{"new_file", false, false, false},
                                           Scenario{"replacing", true, false, false},
                                           Scenario{"through_a_link", true, true, false},
                                           Scenario{"named_new_file", false, false, true},
                                           Scenario{"named_replacing", true, false, true}),
                         [](const auto &param) { return std::string(param.param.name); });

struct SignalCase {
    const char *name;
    WriteStep at;  // SIGTERM is raised just before this step
    bool named;
    bool replaced;  // the target holds the new content afterwards
};

void PrintTo(const SignalCase &c, std::ostream *out) { *out << c.name; }

class EndingSignal : public OutputFile, public ::testing::WithParamInterface<SignalCase> {};

// The program ended by a signal in the middle of a write: the target is old
// or new and whole, and no temporary file is left. Once the new file is
// linked, the signal waits for the rename.
TEST_P(EndingSignal, LeavesTheTargetWholeAndNoTemporaryFile)
{
    const SignalCase &c = GetParam();
    std::string target = put("target.json", oldContent);
    pid_t child = ::fork();
    if (child == 0) {
        files::WriteFault fault = [&](WriteStep step) {
            if (step == c.at) ::raise(SIGTERM);
            return 0;
        };
        try {
            files::writeWholeFile(target, newContent, c.named ? namedOnly(fault) : fault);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read(target), c.replaced ? newContent : oldContent);
    EXPECT_EQ(names(), std::set<std::string>{"target.json"});
}

INSTANTIATE_TEST_SUITE_P(Writes, EndingSignal,
                         ::testing::Values(SignalCase{"while_writing", WriteStep::Write, false, false},
                                           SignalCase{"before_the_link", WriteStep::Link, false, true},
                                           SignalCase{"before_the_rename", WriteStep::Rename, false, true},
                                           SignalCase{"named_while_writing", WriteStep::Write, true, false},
                                           SignalCase{"named_before_the_rename", WriteStep::Rename, true, true}),
                         [](const auto &param) { return std::string(param.param.name); });

// Every name the folder's file system takes can be written, the longest
// too, with or without unnamed files: the temporary name is cut to fit, at
// a character's start, and leaves nothing behind.
TEST_F(OutputFile, WritesEveryNameTheFileSystemTakes)
{
    std::string accents;
    while (accents.size() < 250) accents += "\u00e9";  // two bytes each
    const std::string targets[] = {std::string(231, 'n') + ".json", std::string(250, 'n') + ".json", accents + ".json",
                                   std::string(255, 'n')};
    for (bool named : {false, true}) {
        for (const std::string &name : targets) {
            SCOPED_TRACE(std::to_string(name.size()) + " bytes" + (named ? ", named" : ""));
            std::set<std::string> seen;
            files::WriteFault watch = [&](WriteStep step) {
                if (step == WriteStep::Write || step == WriteStep::Rename)
                    for (const std::string &file : names()) seen.insert(file);
                return 0;
            };
            EXPECT_EQ(writeError(path(name), named ? namedOnly(watch) : watch), "");
            EXPECT_EQ(read(path(name)), newContent);
            EXPECT_EQ(names(), std::set<std::string>{name});
            ASSERT_EQ(seen.size(), 1u);  // the temporary file, seen while it had a name
            for (const std::string &file : seen) {
                EXPECT_LE(file.size(), 255u);
                EXPECT_EQ(file.find("\xc3~"), std::string::npos) << file;  // no character cut in two
            }
            fs::remove(path(name));
        }
    }
}

// Hides /proc from this process, as in a chroot or a small container: a
// mount namespace of its own (in a user namespace of its own, for a user
// without the right), with an empty file system over /proc. False where
// the system allows no such namespace.
bool hideProc()
{
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    return ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

// Without /proc an unnamed file cannot be named: the write makes a named
// temporary file instead, and leaves nothing else behind.
TEST_F(OutputFile, WritesWithoutProc)
{
    std::string target = put("target.json", oldContent, 0640);
    pid_t child = ::fork();
    if (child == 0) {
        if (!hideProc()) ::_exit(2);
        if (::access("/proc/self", F_OK) == 0) ::_exit(3);
        bool named = false;
        files::WriteFault watch = [&](WriteStep step) {
            named = named || step == WriteStep::CreateNamed;
            return 0;
        };
        ::_exit(writeError(target, watch) == "" && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace to hide /proc in";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(target), newContent);
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(names(), std::set<std::string>{"target.json"});
}

// A process number no process has: that of a child that has ended.
pid_t endedProcess()
{
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The temporary files a killed writer left for the target are removed by
// the next write to it; those of live processes, of other names, and files
// that only look alike are left.
TEST_F(OutputFile, RemovesTemporaryFilesOfEndedProcesses)
{
    const std::string ended = std::to_string(endedProcess());
    const std::string stale[] = {".target.json.wextools-" + ended + "-0.tmp",
                                 ".target.json.wextools-" + ended + "-7.tmp"};
    const std::string kept[] = {
        ".target.json.wextools-1-0.tmp",  // process 1 lives as long as the system
        ".other.json.wextools-" + ended + "-0.tmp",
        ".target.json.wextools-" + ended + "-0.tmp.keep",
        ".target.json.wextools-x" + ended + "-0.tmp",
        "target.json.wextools-" + ended + "-0.tmp",
    };
    for (const std::string &name : stale) put(name, "torn");
    for (const std::string &name : kept) put(name, "kept");
    std::string longName = std::string(240, 'l') + ".json";
    files::writeWholeFile(path(longName), oldContent);
    std::set<std::string> before = names();
    std::string longTemporary;  // the long name's temporary file, seen as the write renames it
    files::WriteFault watch = [&](WriteStep step) {
        if (step == WriteStep::Rename)
            for (const std::string &file : names())
                if (!before.count(file)) longTemporary = file;
        return 0;
    };
    files::writeWholeFile(path(longName), newContent, watch);
    ASSERT_NE(longTemporary, "");
    std::string longStale = longTemporary.substr(0, longTemporary.find(".wextools-") + 10) + ended + "-0.tmp";
    put(longStale, "torn");

    files::writeWholeFile(path("target.json"), newContent);
    files::writeWholeFile(path(longName), newContent);
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert({"target.json", longName});
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(read(path("target.json")), newContent);
}

struct Refusal {
    const char *name;
    std::function<std::string(OutputFile &)> setUp;  // makes what is written to, returns its path
    std::string says;                                // a part of the message
};

// What cannot be replaced whole, or at all, is refused with one line and
// left as it is.
TEST_F(OutputFile, RefusesWhatCannotBeReplacedWhole)
{
    const Refusal refusals[] = {
        {"folder",
         [](OutputFile &t) {
             fs::create_directory(t.path("dir.json"));
             return t.path("dir.json");
         },
         "is a folder"},
        {"device",
         [](OutputFile &t) {
             fs::create_symlink("/dev/null", t.path("null.json"));
             return t.path("null.json");
         },
         "not a regular file"},
        {"pipe",
         [](OutputFile &t) {
             ::mkfifo(t.path("pipe.json").c_str(), 0644);
             return t.path("pipe.json");
         },
         "not a regular file"},
        {"hard link",
         [](OutputFile &t) {
             std::string first = t.put("first.json", oldContent);
             fs::create_hard_link(first, t.path("second.json"));
             return first;
         },
         "has 2 hard links"},
        {"link loop",
         [](OutputFile &t) {
             fs::create_symlink("loop-b.json", t.path("loop-a.json"));
             fs::create_symlink("loop-a.json", t.path("loop-b.json"));
             return t.path("loop-a.json");
         },
         std::strerror(ELOOP)},
        {"missing folder", [](OutputFile &t) { return t.path("no/such/folder.json"); }, std::strerror(ENOENT)},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        std::string written = refusal.setUp(*this);
        std::set<std::string> before = names();
        std::string error = writeError(written);
        EXPECT_EQ(error.rfind(written + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(refusal.says), std::string::npos) << error;
        EXPECT_EQ(names(), before);
    }
    EXPECT_EQ(read(path("first.json")), oldContent);
    EXPECT_TRUE(fs::is_fifo(path("pipe.json")));
}

// Links are followed to the file they end at, however many and whichever
// way they are written; the links stay links. A dangling link's target is made.
TEST_F(OutputFile, WritesThroughSymbolicLinks)
{
    fs::create_directory(path("sub"));
    put("end.json", oldContent, 0600);
    fs::create_symlink("sub/middle.json", path("start.json"));
    fs::create_symlink(path("end.json"), path("sub/middle.json"));  // absolute
    fs::create_symlink("../made.json", path("sub/dangling.json"));

    files::writeWholeFile(path("start.json"), newContent);
    files::writeWholeFile(path("sub/dangling.json"), newContent);

    EXPECT_EQ(read(path("end.json")), newContent);
    EXPECT_EQ(modeOf(path("end.json")), 0600u);
    EXPECT_EQ(read(path("made.json")), newContent);
    EXPECT_TRUE(fs::is_symlink(path("start.json")));
    EXPECT_TRUE(fs::is_symlink(path("sub/middle.json")));
    EXPECT_TRUE(fs::is_symlink(path("sub/dangling.json")));
    EXPECT_EQ(names(), (std::set<std::string>{"end.json", "made.json", "start.json", "sub"}));
}

// An access control list as the system keeps it in system.posix_acl_access:
// the owner rw-, user 4321 r--, the group r--, the mask r--, others ---.
std::string aclOfUser4321()
{
    std::string acl;
    auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        const unsigned char bytes[8] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(perm),     uint8_t(perm >> 8),
                                        uint8_t(id),  uint8_t(id >> 8),  uint8_t(id >> 16), uint8_t(id >> 24)};
        acl.append(reinterpret_cast<const char *>(bytes), 8);
    };
    acl.append("\x02\0\0\0", 4);  // version 2
    entry(0x01, 6, UINT32_MAX);   // the owner
    entry(0x02, 4, 4321);         // a named user
    entry(0x04, 4, UINT32_MAX);   // the group
    entry(0x10, 4, UINT32_MAX);   // the mask
    entry(0x20, 0, UINT32_MAX);   // others
    return acl;
}

std::string attribute(const std::string &file, const char *name)
{
    char value[256];
    ssize_t size = ::getxattr(file.c_str(), name, value, sizeof value);
    return size < 0 ? "" : std::string(value, static_cast<size_t>(size));
}

// The new file takes the old one's extended attributes: its ACL, and the
// user's own attributes; the permissions stay the old file's.
TEST_F(OutputFile, KeepsExtendedAttributes)
{
    std::string target = put("target.json", oldContent, 0640);
    if (::setxattr(target.c_str(), "user.origin", "scan 7", 6, 0) != 0)
        GTEST_SKIP() << "the file system holds no user attributes: " << std::strerror(errno);
    const std::string acl = aclOfUser4321();
    bool withAcl = ::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const mode_t mode = modeOf(target);

    files::writeWholeFile(target, newContent);
    EXPECT_EQ(read(target), newContent);
    EXPECT_EQ(attribute(target, "user.origin"), "scan 7");
    if (withAcl) {
        EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);
    }
    EXPECT_EQ(modeOf(target), mode);

    // One that cannot be set for another cause than the process's rights fails the write.
    std::string error = writeError(target, [](WriteStep step) { return step == WriteStep::SetAttributes ? EIO : 0; });
    EXPECT_NE(error.find("cannot give the new file the old one's attributes: " + std::string(std::strerror(EIO))),
              std::string::npos)
        << error;
    EXPECT_EQ(read(target), newContent);
}

// The whole mode is kept, the set-user-ID, set-group-ID and sticky bits
// with the permissions, whether the new file starts unnamed or named.
TEST_F(OutputFile, KeepsTheSpecialModeBits)
{
    for (mode_t mode : {02644, 01644, 04755}) {
        for (bool named : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode << (named ? ", named" : ""));
            std::string target = put("special.json", oldContent, mode);
            ASSERT_EQ(modeOf(target), mode);
            EXPECT_EQ(writeError(target, named ? namedOnly() : files::WriteFault{}), "");
            EXPECT_EQ(read(target), newContent);
            EXPECT_EQ(modeOf(target), mode);
        }
    }
}

// Run as root, the writer may give the new file the old one's owner and group.
TEST_F(OutputFile, KeepsTheOwnerWhereItMay)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    std::string target = put("owned.json", oldContent, 0664);
    ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
    files::writeWholeFile(target, newContent);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
}

TEST_F(OutputFile, SameFileThroughAnyLink)
{
    std::string a = put("a.json", oldContent), b = put("b.json", oldContent);
    fs::create_hard_link(a, path("hard.json"));
    fs::create_symlink("a.json", path("soft.json"));
    EXPECT_TRUE(files::isSameFile(a, path("hard.json")));
    EXPECT_TRUE(files::isSameFile(path("soft.json"), a));
    EXPECT_FALSE(files::isSameFile(a, b));
    EXPECT_FALSE(files::isSameFile(a, path("missing.json")));
}

}  // namespace
