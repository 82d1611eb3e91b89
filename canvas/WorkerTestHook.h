#pragma once
// A function tests set to run on a worker, with the file's path, just before
// the worker's step (to hold the step up or to note it); none set: nothing.

#include <functional>
#include <mutex>
#include <string>
#include <utility>

class WorkerTestHook {
public:
    void Set(std::function<void(const std::string&)> hook) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
    }
    void Run(const std::string& path) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hook = m_hook;
        }
        if (hook) hook(path);
    }

private:
    std::mutex m_mutex;
    std::function<void(const std::string&)> m_hook;
};
