/*
 * Keeps a last-error code per thread and translates errno values into the Win32 codes that callers
 * test.
 */
#include "platform/win/WinTypes.h"

#include <cerrno>

namespace {
// Thread-local, so a failure on one thread does not overwrite what another is about to read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }

DWORD SetLastErrorFromErrno(int err) {
    DWORD code;
    switch (err) {
        // Zero stores ERROR_SUCCESS, so a code left by an earlier failure is cleared.
        case 0:
            code = ERROR_SUCCESS;
            break;
        case ENOENT:
            code = ERROR_FILE_NOT_FOUND;
            break;
        case ENOTDIR:
            code = ERROR_PATH_NOT_FOUND;
            break;
        case EACCES:
        case EPERM:
            code = ERROR_ACCESS_DENIED;
            break;
        case EBADF:
            code = ERROR_INVALID_HANDLE;
            break;
        case ENOMEM:
            code = ERROR_NOT_ENOUGH_MEMORY;
            break;
        case EEXIST:
            code = ERROR_FILE_EXISTS;
            break;
        case EINVAL:
            code = ERROR_INVALID_PARAMETER;
            break;
        case EPIPE:
        case ECONNRESET:
            code = ERROR_BROKEN_PIPE;
            break;
        case ETIMEDOUT:
            code = ERROR_SEM_TIMEOUT;
            break;
        case ENOTCONN:
            code = ERROR_PIPE_NOT_CONNECTED;
            break;
        default:
            // Unlisted values pass through unchanged: ENOSPC, 28 on Linux, is returned as 28.
            code = static_cast<DWORD>(err);
            break;
    }
    t_lastError = code;
    return code;
}
