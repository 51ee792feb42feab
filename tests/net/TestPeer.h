// TestPeer: starts one of the local peers of tools/ for a test and stops it.
//
// The peer is a separate process (the system Python running tools/<script> args...). Start
// waits for its "READY {json}" line and keeps the JSON (ports, log path);
// Stop sends SIGTERM and reports whether the peer ended with status 0. The
// destructor stops a peer that is still running. Records reads the peer's
// JSON-lines log; WaitForRecord polls it until a record matches. A peer
// given no log path makes a folder of its own in the temporary directory for
// its logs; the destructor removes those folders, so that a run of the suite
// leaves nothing behind.
#pragma once

#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hlx::test {

class TestPeer {
public:
    TestPeer() = default;
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;
    ~TestPeer() {
        Stop();
        RemoveOwnLogFolders();
    }

    // script is relative to tools/, e.g. "lobbypeer/lobbypeer.py".
    bool Start(const std::string& script, const std::vector<std::string>& args) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return false;
        }
        for (const std::string& arg : args) {
            // --log and --logs, not an argument that merely starts alike (--login-key).
            if (arg == "--log" || arg == "--logs" || arg.rfind("--log=", 0) == 0 || arg.rfind("--logs=", 0) == 0) {
                logsGiven = true;
            }
        }
        std::vector<std::string> argv = {HLX_PYTHON, std::string(HLX_SOURCE_DIR) + "/tools/" + script};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& arg : argv) {
            raw.push_back(arg.data());
        }
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const int spawned = posix_spawn(&pid, HLX_PYTHON, &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (spawned != 0) {
            pid = -1;
            close(pipeFds[0]);
            return false;
        }
        out = pipeFds[0];
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char c;
                if (read(out, &c, 1) != 1) {
                    break;
                }
                line.push_back(c);
            }
        }
        const std::string prefix = "READY ";
        if (line.compare(0, prefix.size(), prefix) != 0) {
            return false;
        }
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream stream(line.substr(prefix.size()));
        return Json::parseFromStream(builder, stream, &ready, &errors) && ready.isObject();
    }

    // True when the peer ended with status 0 on SIGTERM.
    bool Stop() {
        if (pid <= 0) {
            return stoppedCleanly;
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        if (out >= 0) {
            close(out);
            out = -1;
        }
        stoppedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return stoppedCleanly;
    }

    const Json::Value& Ready() const { return ready; }
    int Port(const char* key) const { return ready[key].asInt(); }

    std::vector<Json::Value> Records() const { return ReadRecords(ready["log"].asString()); }

    // The records of any JSON-lines log (a peer may name more than one in READY).
    static std::vector<Json::Value> ReadRecords(const std::string& path) {
        std::vector<Json::Value> records;
        std::ifstream file(path);
        std::string line;
        Json::CharReaderBuilder builder;
        while (std::getline(file, line)) {
            Json::Value value;
            std::string errors;
            std::istringstream stream(line);
            if (Json::parseFromStream(builder, stream, &value, &errors)) {
                records.push_back(value);
            }
        }
        return records;
    }

    // The last matching record, or null after a few seconds without one.
    Json::Value WaitForRecord(const std::function<bool(const Json::Value&)>& match) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<Json::Value> records = Records();
            for (auto it = records.rbegin(); it != records.rend(); ++it) {
                if (match(*it)) {
                    return *it;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Json::Value();
    }

private:
    // The folders the peer made for the logs READY names: each one's own
    // folder directly in the temporary directory. A peer told where to log
    // (--log or --logs) keeps its logs where the test put them.
    void RemoveOwnLogFolders() {
        if (logsGiven || !ready.isObject()) {
            return;
        }
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        if (error) {
            return;
        }
        for (const std::string& key : ready.getMemberNames()) {
            if (key.find("log") == std::string::npos || !ready[key].isString()) {
                continue;
            }
            const std::filesystem::path path(ready[key].asString());
            const std::filesystem::path folder = path.parent_path();
            if (path.is_absolute() && folder.parent_path() == temp && folder.filename().string().find('-') != std::string::npos) {
                std::filesystem::remove_all(folder, error);
            }
        }
    }

    bool logsGiven = false;
    pid_t pid = -1;
    int out = -1;
    Json::Value ready;
    bool stoppedCleanly = false;
};

}  // namespace hlx::test
