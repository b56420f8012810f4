// The walk of a folder for batch: a folder swapped for a symbolic link
// while the walk goes on is never followed, a file swapped after it is not
// read, and a tree deeper than the open files allow is walked whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/running/folder_files.h"
#include "cli/running/mesh_run.h"
#include "meshio/meshio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const char *const triangle = R"({"points": [[0,0,0],[1,0,0],[1,1,0]], "polygons": [{"vertices": [0,1,2]}]})";

std::string readError(const std::string &path, const cli::SeenFile &seen)
{
    try {
        cli::readMeshFile(path, meshio::Limits{}, cli::ReadProgress::quiet, std::nullopt, seen);
    } catch (const meshio::Error &error) {
        return error.what();
    }
    return "(read)";
}

// While one thread swaps a folder of the tree for a link to a folder
// outside it and back, again and again, the walk lists the folder's own
// files or passes it over, and never lists what the link leads to.
TEST(FolderFiles, FolderSwappedForALinkDuringTheWalkIsNeverFollowed)
{
    support::TempFolder dir;
    fs::create_directories(dir.path("tree/swapped"));
    fs::create_directories(dir.path("outside"));
    for (int i = 0; i < 20; ++i) {
        dir.write("tree/swapped/own" + std::to_string(i) + ".json", triangle);
        dir.write("outside/secret" + std::to_string(i) + ".json", triangle);
    }
    std::atomic<bool> done = false;
    std::atomic<int> swaps = 0;
    std::thread swapper;
    struct Stop {
        std::atomic<bool> &done;
        std::thread &swapper;
        ~Stop()
        {
            done = true;
            if (swapper.joinable()) swapper.join();
        }
    } stop{done, swapper};
    swapper = std::thread([&] {
        const std::string folder = dir.path("tree/swapped"), aside = dir.path("aside");
        while (!done) {
            fs::rename(folder, aside);
            fs::create_directory_symlink(dir.path("outside"), folder);
            std::this_thread::yield();
            fs::remove(folder);
            fs::rename(aside, folder);
            ++swaps;
            std::this_thread::yield();
        }
    });
    // At least 300 walks, and on until some walk met the folder in its place
    // and the swapper has swapped: on a busy machine either may take a while
    // to come.
    size_t withOwnFiles = 0, passedOver = 0;
    for (int walk = 0; walk < 300 || ((withOwnFiles == 0 || swaps == 0) && walk < 100000); ++walk) {
        cli::FolderFiles files = cli::meshFilesIn(dir.path("tree"), false);
        for (const cli::FolderFile &file : files.files)
            ASSERT_EQ(file.path.find("secret"), std::string::npos) << "walk " << walk << " followed the link";
        withOwnFiles += !files.files.empty();
        passedOver += !files.unreadable.empty();
    }
    done = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(withOwnFiles, 0u);
    RecordProperty("walks that passed the folder over", static_cast<int>(passedOver));
}

// A file the walk found is read only when it is still the file found: a
// folder on its path swapped for a link since, or a link to nothing that
// leads to a file since, is refused before it is read.
TEST(FolderFiles, FileReplacedSinceTheWalkIsNotRead)
{
    support::TempFolder dir;
    fs::create_directories(dir.path("tree/sub"));
    fs::create_directories(dir.path("outside"));
    dir.write("tree/sub/m.json", triangle);
    dir.write("outside/m.json", triangle);
    fs::create_symlink("missing.json", dir.path("tree/gone.json"));
    cli::FolderFiles files = cli::meshFilesIn(dir.path("tree"), false);
    ASSERT_EQ(files.files.size(), 2u);
    const cli::FolderFile &gone = files.files[0], &found = files.files[1];
    EXPECT_EQ(gone.path, dir.path("tree/gone.json"));
    EXPECT_EQ(gone.seen.kind, cli::SeenFile::LeadsNowhere);
    EXPECT_EQ(found.path, dir.path("tree/sub/m.json"));
    EXPECT_EQ(found.seen.kind, cli::SeenFile::File);
    EXPECT_EQ(readError(found.path, found.seen), "(read)");

    fs::rename(dir.path("tree/sub"), dir.path("aside"));
    fs::create_directory_symlink(dir.path("outside"), dir.path("tree/sub"));
    EXPECT_EQ(readError(found.path, found.seen),
              found.path + ": not the file its folder's walk found there (it, or a folder on its path, was replaced "
                           "since); not read");
    EXPECT_EQ(readError(found.path, cli::SeenFile{}), "(read)");  // a file named as it is

    EXPECT_EQ(readError(gone.path, gone.seen), gone.path + ": cannot open the file: No such file or directory");
    dir.write("tree/missing.json", triangle);
    EXPECT_EQ(readError(gone.path, gone.seen),
              gone.path + ": a symbolic link that led nowhere when its folder was walked, and leads to a file now; "
                          "not read");
}

// A chain of 300 folders, a mesh file in every 50th, walked in a process
// that may have 12 files open: the walk gives up the descriptors of the
// folders high above and opens them again on the way back.
TEST(FolderFiles, DeepTreeIsWalkedWithFewOpenFiles)
{
    support::TempFolder dir;
    std::string folder = dir.path("deep"), relative;
    std::vector<std::string> expected;
    for (int level = 0; level < 300; ++level) {
        fs::create_directory(folder);
        if (level % 50 == 0) {
            dir.write("deep" + relative + "/m.json", triangle);
            expected.push_back(folder + "/m.json");
        }
        folder += "/d";
        relative += "/d";
    }
    std::sort(expected.begin(), expected.end());
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit few{12, 12};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
        cli::FolderFiles files = cli::meshFilesIn(dir.path("deep"), false);
        std::string listed;
        for (const cli::FolderFile &file : files.files) listed += file.path + "\n";
        for (const cli::UnreadableFolder &unreadable : files.unreadable)
            listed += "unreadable: " + unreadable.path + ": " + unreadable.why + "\n";
        _exit(::write(report[1], listed.data(), listed.size()) == ssize_t(listed.size()) ? 0 : 1);
    }
    ::close(report[1]);
    std::string listed;
    char buffer[4096];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) listed.append(buffer, size_t(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    std::string wanted;
    for (const std::string &path : expected) wanted += path + "\n";
    EXPECT_EQ(listed, wanted);
}

}  // namespace
