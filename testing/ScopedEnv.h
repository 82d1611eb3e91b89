#pragma once
// Environment variables set for one scope, and the environment of a user
// whose session has no XDG_RUNTIME_DIR and whose temp-folder name for the
// runtime folder ("yelk-plimb-UID") another user made first.
#include "testing/TestHome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace yp::testing {

// Sets (value) or unsets (nullptr) a variable until the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh temp folder (TMPDIR) holding "yelk-plimb-UID" of another user
// (uid 65534, as root can make it) or, for other users, a link in its place;
// XDG_RUNTIME_DIR unset. Child processes started meanwhile inherit it.
class ForeignRuntimeName {
public:
    ForeignRuntimeName()
        : tmp_(MakeTempDir("tmp")),
          taken_(tmp_ / ("yelk-plimb-" + std::to_string(::getuid()))),
          runtime_("XDG_RUNTIME_DIR", nullptr),
          tmpDir_("TMPDIR", tmp_.c_str()) {
        std::error_code ec;
        if (::geteuid() == 0) {
            std::filesystem::create_directory(taken_, ec);
            ok_ = !ec && ::chown(taken_.c_str(), 65534, 65534) == 0 && ::chmod(taken_.c_str(), 0777) == 0;
        } else {
            std::filesystem::create_directory(tmp_ / "elsewhere", ec);
            std::filesystem::create_directory_symlink(tmp_ / "elsewhere", taken_, ec);
            ok_ = !ec;
        }
    }
    bool Ok() const { return ok_; }
    const std::filesystem::path& Taken() const { return taken_; }

private:
    std::filesystem::path tmp_, taken_;
    ScopedEnv runtime_, tmpDir_;
    bool ok_ = false;
};

}  // namespace yp::testing
