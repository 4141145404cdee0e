// What every example shares: where the embedded server keeps its databases. An example
// takes the data directory as its one optional argument; without it the example uses a
// fresh temporary directory and removes it on the way out, so a run leaves nothing behind.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace examples {

class TExampleData {
public:
    TExampleData(int argc, char** argv) {
        if (argc > 1) {
            FDirectory = argv[1];
            return;
        }
        std::string Pattern = (std::filesystem::temp_directory_path() / "rowfeed-example-XXXXXX").string();
        if (!::mkdtemp(Pattern.data()))
            throw std::runtime_error("cannot create a temporary data directory");
        FDirectory = Pattern;
        FTemporary = true;
    }
    // The embedded server ends a session shortly after its connection closed, and its
    // database may still come and go a file (SQLite's write-ahead log) meanwhile, which makes
    // one removal meet a directory that is not empty. So removal is tried again, briefly.
    ~TExampleData() {
        if (!FTemporary)
            return;
        for (int Attempt = 0; Attempt < 50; ++Attempt) {
            std::error_code Failed;
            std::filesystem::remove_all(FDirectory, Failed);
            if (!Failed && !std::filesystem::exists(FDirectory, Failed))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    TExampleData(const TExampleData&) = delete;
    TExampleData& operator=(const TExampleData&) = delete;

    // The ServerName that starts the embedded server on this directory inside the process.
    std::string ServerName() const { return "local:" + FDirectory; }
    // The data directory, for files an example writes beside the databases.
    const std::string& Directory() const { return FDirectory; }

private:
    std::string FDirectory;
    bool FTemporary = false;
};

}  // namespace examples
