// What every example shares: where the embedded server keeps its databases. An example
// takes the data directory as its one optional argument; without it the example uses a
// fresh temporary directory and removes it on the way out, so a run leaves nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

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
    ~TExampleData() {
        std::error_code Ignored;
        if (FTemporary)
            std::filesystem::remove_all(FDirectory, Ignored);
    }
    TExampleData(const TExampleData&) = delete;
    TExampleData& operator=(const TExampleData&) = delete;

    // The ServerName that starts the embedded server on this directory inside the process.
    std::string ServerName() const { return "local:" + FDirectory; }

private:
    std::string FDirectory;
    bool FTemporary = false;
};

}  // namespace examples
