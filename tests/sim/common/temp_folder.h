// A scratch folder under the system temporary folder, removed when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace valto::sim::testing {

// Owns one uniquely named folder for its lifetime; copying is deleted so that only one object
// removes the folder.
class TempFolder {
  public:
    TempFolder() {
        std::random_device rd;
        // Two random draws joined into the name make a clash between concurrent tests unlikely.
        path_ = std::filesystem::temp_directory_path() /
                ("valtosim-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& text) const {
        auto p = path_ / name;
        // Makes any parent folders first, so names such as "Sub/Model.BAS" work.
        std::filesystem::create_directories(p.parent_path());
        // Binary mode writes the text byte for byte, and the temporary stream closes at the end of
        // the statement.
        std::ofstream(p, std::ios::binary) << text;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace valto::sim::testing
