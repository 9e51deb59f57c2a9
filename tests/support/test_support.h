#pragma once
// Helpers shared by the engine tests: temporary folders, a front end that records what it is
// shown, and a check of the exact text and exit code of a Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "core/front_end.h"
#include "engine/session.h"
#include "core/stop.h"

namespace valto::test {

class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "valto-test-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RecordingFrontEnd : public FrontEnd {
public:
    std::vector<std::string> titles, notices, shownFiles, warnings;
    std::string status[3];
    bool answerOk = true;

    void setTitle(const std::string& text) override { titles.push_back(text); }
    void setStatus(int line, const std::string& text) override { status[line - 1] = text; }
    void setProgressRange(int, int) override {}
    void setProgressPosition(int) override {}
    void refresh() override {}
    bool warnOrCancel(const std::string& caption, const std::string& text) override {
        warnings.push_back(caption + " " + text);
        return answerOk;
    }
    void notice(const std::string& caption, const std::string& text) override {
        notices.push_back(caption + " " + text);
    }
    void showFile(const std::string& path) override { shownFiles.push_back(path); }
};

// A session on a fresh temporary data folder with its SOWORK, and the build's ERRMSG.VTO in the
// program folder.
struct SessionFixture {
    TempDir root;
    RecordingFrontEnd ui;
    Session s{ui};

    SessionFixture() {
        const auto program = root / "program";
        const auto data = root / "data";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(data / "SOWORK");
        std::filesystem::copy_file(std::filesystem::path(VALTO_TEST_PROGRAM_DIR) / "ERRMSG.VTO",
                                   program / "ERRMSG.VTO");
        s.folders.program = program.string();
        s.folders.data = data.string();
        s.folders.work = (data / "SOWORK").string();
        s.folders.dataSet = true;
    }
    std::filesystem::path data(const std::string& name) const { return root / "data" / name; }
    std::filesystem::path work(const std::string& name) const {
        return root / "data" / "SOWORK" / name;
    }
};

// True once process pid is gone (or a zombie waiting for its parent); waits at most a few
// seconds for the kernel to deliver a kill.
inline bool processEnds(int pid) {
    const std::filesystem::path stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(stat);
        if (!in) return true;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs f and checks that it stops with exactly this text and exit code.
template <typename F>
::testing::AssertionResult stopsWith(F&& f, const std::string& text, int exitCode) {
    try {
        f();
    } catch (const Stop& stop) {
        if (stop.text == text && stop.exitCode == exitCode) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "stopped with [" << stop.text << "] exit "
                                             << stop.exitCode << ", expected [" << text
                                             << "] exit " << exitCode;
    }
    return ::testing::AssertionFailure() << "did not stop; expected [" << text << "]";
}

}  // namespace valto::test
