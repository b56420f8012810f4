// A folder of the test's own for the files it writes: made fresh inside a
// folder of the run's own (made with a name nobody can guess under
// TEST_TMPDIR, or else the system's temporary folder), and removed with
// all it holds when the object goes. Tests never write fixed names in a shared
// place, so that two runs of the suite on one machine never meet.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace support {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return folder_; }
    std::string path(const std::string &name) const;  // a name inside the folder
    // Writes content to the named file in the folder; returns its path.
    std::string write(const std::string &name, const std::string &content) const;

private:
    std::string folder_;
};

// A fixture whose every test has a folder of its own.
class TempFolderTest : public testing::Test {
public:
    std::string path(const std::string &name) const { return folder.path(name); }
    std::string write(const std::string &name, const std::string &content) const { return folder.write(name, content); }

protected:
    TempFolder folder;
};

}  // namespace support
