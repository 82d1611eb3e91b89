#pragma once
// Single instance: the named mutex of the application name plus a local
// socket ("NAME.instance" in the runtime folder) through which a second start
// asks the first to raise its window.
#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class SingleInstance {
public:
    // Runs on the listener thread with the title the second start asked for.
    using RaiseCallback = std::function<void(const std::string& title)>;

    enum class Result { First, AlreadyRunning, Failed };

    SingleInstance();
    ~SingleInstance();  // stops listening and releases the mutex
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Creates the mutex named appName, owned. First: keeps it and listens
    // for raise requests. AlreadyRunning: another instance holds it (the
    // caller then sends AskFirstToRaise and ends with 0).
    Result Acquire(const std::string& appName, RaiseCallback onRaise);
    // Listens only, for a caller that keeps the mutex itself.
    bool Listen(const std::string& appName, RaiseCallback onRaise);
    // Stops listening and closes the mutex (before a restart).
    void Release();
    // The mutex handle while this instance is first, else null.
    HANDLE MutexHandle() const;

    // Second start: asks the running instance to raise the window titled
    // title. True once the first instance has taken the request. Waits at
    // most timeoutMs for the first instance to come up and answer.
    static bool AskFirstToRaise(const std::string& appName, const std::string& title, DWORD timeoutMs = 3000);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
