#pragma once
// libjpeg's error exit must not unwind C++ through C frames: it jumps back
// to the caller's set-up point instead, with the library's message kept.
#include <cstdio>  // before jpeglib.h
#include <jpeglib.h>

#include <csetjmp>

struct JpegErrorTrap {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
};

inline void TrapErrorExit(j_common_ptr cinfo) {
    auto* trap = reinterpret_cast<JpegErrorTrap*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, trap->message);
    std::longjmp(trap->jump, 1);
}

inline void SilentOutput(j_common_ptr) {}

// The library's error manager on the trap: errors jump, messages are dropped.
inline jpeg_error_mgr* ArmJpegErrorTrap(JpegErrorTrap& trap) {
    jpeg_error_mgr* mgr = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = TrapErrorExit;
    trap.mgr.output_message = SilentOutput;
    return mgr;
}
