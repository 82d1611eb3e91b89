/*
 * Catches fatal signals and writes a text report before the process ends. Dump_Create stores the
 * path, callback and time offset in static variables, gives the calling thread an alternate stack
 * and installs Handler for the signals in kSignals. On a crash the first thread to arrive claims
 * g_inHandler, CrashPath settles the file name, WriteDump fills the file through Out, and the
 * callback gets the path. The default action is then restored and the signal raised again. Threads
 * that crash meanwhile wait.
 */
#include "platform/win/LibWrack.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// Everything the handler touches is static: no allocation after a crash.
namespace {

constexpr std::size_t kPathMax = 1024;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

char g_path[kPathMax];  // file, or folder ending in "/"
std::atomic<bool> g_folderMode{false};
std::atomic<DumpCallback> g_callback{nullptr};
// localtime_r is not async-signal-safe, so the handler only adds this offset to the clock.
std::atomic<long> g_utcOffset{0};  // seconds east of UTC, taken at install
// 0 means that no thread is in the handler.
std::atomic<int> g_inHandler{0};   // thread id of the thread in the handler
void* g_frames[128];

// A small writer on a fixed buffer with async-signal-safe output.
class Out {
public:
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { Flush(); }
    Out& Str(const char* s) {
        while (*s) Char(*s++);
        return *this;
    }
    Out& Dec(long long v, int width = 1) {
        char tmp[24];
        int n = 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude
        // does not fit the signed type.
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        while (n < width && n < 20) tmp[n++] = '0';
        // Digits are stored last first and the sign goes before the padding: Dec(7, 3) writes
        // "007", Dec(-5, 3) writes "-005".
        if (v < 0) Char('-');
        while (n) Char(tmp[--n]);
        return *this;
    }
    Out& Hex(unsigned long long v) {
        Str("0x");
        // Runs through all sixteen digits from the top, so values keep a fixed width and line up.
        for (int shift = 60; shift >= 0; shift -= 4) Char("0123456789abcdef"[(v >> shift) & 15]);
        return *this;
    }
    void Flush() {
        std::size_t off = 0;
        while (off < len_) {
            ssize_t n = ::write(fd_, buf_ + off, len_ - off);
            if (n < 0 && errno == EINTR) continue;
            // On an error the rest of the buffer is dropped; resetting len_ below keeps Char
            // within bounds.
            if (n <= 0) break;
            off += static_cast<std::size_t>(n);
        }
        len_ = 0;
    }

private:
    void Char(char c) {
        if (len_ == sizeof buf_) Flush();
        buf_[len_++] = c;
    }
    int fd_;
    char buf_[512];
    std::size_t len_ = 0;
};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, int* y, unsigned* m, unsigned* d) {
    // Moves the start to 1 March of year 0, which puts the leap day at the end of the counted
    // year.
    z += 719468;
    // An era is 400 years, or 146097 days; the adjustment for negative z rounds down instead of
    // towards zero.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, so January and February (10 and 11) belong to the next
    // calendar year. Day 0 gives year 1969, doy 306 and mp 10, hence 1970-01-01.
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(year + (*m <= 2));
}

// Appends digits of v, at least width of them.
char* PutNum(char* p, char* end, long long v, int width) {
    // The width is a minimum: with width 2, 5 becomes "05" and 123 stays "123". Writing stops at
    // end.
    char tmp[24];
    int n = 0;
    unsigned long long u = v < 0 ? 0 : static_cast<unsigned long long>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    while (n < width) tmp[n++] = '0';
    while (n && p < end) *p++ = tmp[--n];
    return p;
}

// The dump path of this crash into out (kPathMax bytes).
void CrashPath(char* out) {
    std::size_t len = ::strnlen(g_path, kPathMax - 1);
    std::memcpy(out, g_path, len);
    out[len] = '\0';
    // In file mode the stored path is used as it stands.
    if (!g_folderMode.load()) return;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    long long local = static_cast<long long>(ts.tv_sec) + g_utcOffset.load();
    // Rounds down for times before 1970: -1 gives day -1, and secs becomes 86399.
    long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long long secs = local - days * 86400;
    int y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    char* p = out + len;
    // Leaves five bytes for ".dmp" and its terminator.
    char* end = out + kPathMax - 5;
    p = PutNum(p, end, y, 4);
    p = PutNum(p, end, m, 2);
    p = PutNum(p, end, d, 2);
    if (p < end) *p++ = '_';
    p = PutNum(p, end, secs / 3600, 2);
    p = PutNum(p, end, secs / 60 % 60, 2);
    p = PutNum(p, end, secs % 60, 2);
    p = PutNum(p, end, ts.tv_nsec / 1000000, 2);
    std::memcpy(p, ".dmp", 5);
}

void WriteRegisters(Out& out, void* context) {
    if (!context) return;
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP},    {"rax", REG_RAX}, {"rbx", REG_RBX},
                 {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},    {"rdi", REG_RDI}, {"r8", REG_R8},
                 {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},    {"r12", REG_R12}, {"r13", REG_R13},
                 {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO}};
    const auto* uc = static_cast<const ucontext_t*>(context);
    out.Str("Registers:\n");
    for (const auto& r : kRegs)
        out.Str("  ")
            .Str(r.name)
            .Str(" = ")
            .Hex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[r.index]))
            .Str("\n");
#elif defined(__aarch64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    out.Str("Registers:\n");
    out.Str("  pc = ").Hex(uc->uc_mcontext.pc).Str("\n  sp = ").Hex(uc->uc_mcontext.sp).Str("\n");
    for (int i = 0; i < 31; ++i) out.Str("  x").Dec(i).Str(" = ").Hex(uc->uc_mcontext.regs[i]).Str("\n");
#else
    out.Str("Registers: not available on this architecture\n");
#endif
}

void CopyFileInto(Out& out, int fd, const char* path) {
    // The copy below writes straight to fd, so text still in the buffer must go out first to keep
    // the order.
    out.Flush();
    int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = ::write(fd, buf + off, static_cast<std::size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            off += w;
        }
    }
    ::close(in);
}

void WriteDump(const char* path, int sig, siginfo_t* info, void* context) {
    // Readable by the user only, as a dump shows addresses and the memory map; an earlier file of
    // this name is overwritten. If the open fails, Handler still goes on to the callback.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    {
        // The inner block ends Out, and so flushes it, before the file is synced and closed.
        Out out(fd);
        out.Str("Crash dump\n");
        out.Str("Signal: ").Dec(sig).Str(" (").Str(SignalName(sig)).Str(")\n");
        if (info) {
            out.Str("Code: ").Dec(info->si_code).Str("\n");
            out.Str("Fault address: ").Hex(reinterpret_cast<unsigned long long>(info->si_addr)).Str("\n");
        }
        out.Str("Process: ").Dec(::getpid()).Str("\n");
        out.Str("Thread: ").Dec(::syscall(SYS_gettid)).Str("\n");
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        out.Str("Time (Unix): ").Dec(ts.tv_sec).Str(".").Dec(ts.tv_nsec / 1000000, 3).Str("\n");
        WriteRegisters(out, context);
        out.Str("Backtrace:\n");
        // backtrace_symbols_fd writes to the descriptor itself, past Out's buffer, and unlike
        // backtrace_symbols does not allocate.
        out.Flush();
        int frames = ::backtrace(g_frames, static_cast<int>(sizeof g_frames / sizeof g_frames[0]));
        ::backtrace_symbols_fd(g_frames, frames, fd);
        out.Str("Memory map:\n");
        CopyFileInto(out, fd, "/proc/self/maps");
        out.Str("End of dump\n");
    }
    ::fsync(fd);
    ::close(fd);
}

void Handler(int sig, siginfo_t* info, void* context) {
    int self = static_cast<int>(::syscall(SYS_gettid));
    int expected = 0;
    // Only one thread can change 0 to its own id. On failure expected receives the id found there,
    // which tells another thread's crash from a second entry by the same one.
    if (g_inHandler.compare_exchange_strong(expected, self)) {
        // Static to spare the small alternate stack; one thread at a time gets here.
        static char path[kPathMax];
        CrashPath(path);
        WriteDump(path, sig, info, context);
        if (DumpCallback cb = g_callback.load()) cb(path);
    } else if (expected != self) {
        // Another thread is writing the dump and will end the process.
        for (;;) ::pause();
    }
    // The callback returned (or the handler itself crashed): the default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // The signal is blocked while its handler runs; without unblocking, raise would leave it
    // pending until the return.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    // A fault re-raises itself when the handler returns.
}

}  // namespace

BOOL Dump_PrepareThread() {
    stack_t current{};
    // A stack the thread already has is kept, so repeated calls map nothing new.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return TRUE;
    long minimum = ::sysconf(_SC_SIGSTKSZ);
    // sysconf gives -1 when it has no value; the 64 KiB then stand alone.
    std::size_t size = 64 * 1024 + static_cast<std::size_t>(minimum > 0 ? minimum : 0);
    void* mem = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return FALSE;
    stack_t st{};
    st.ss_sp = mem;
    st.ss_size = size;
    if (::sigaltstack(&st, nullptr) != 0) {
        ::munmap(mem, size);
        return FALSE;
    }
    return TRUE;
}

BOOL Dump_Create(const std::string& dumpPath, DumpCallback callback) {
    // kPathMax - 32 is 992, so at most 991 bytes pass, which leaves room for a slash and the
    // generated name. An embedded zero byte would cut the path short in the C calls.
    if (dumpPath.empty() || dumpPath.size() >= kPathMax - 32 || dumpPath.find('\0') != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    bool folder = dumpPath.back() == '/' || (::stat(dumpPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    std::string path = dumpPath;
    // CrashPath appends the name directly, so a folder has to end in a slash.
    if (folder && path.back() != '/') path += '/';

    // Loads the unwinder now, so that backtrace() needs no loading later.
    void* frame[2];
    ::backtrace(frame, 2);

    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    g_utcOffset = tm.tm_gmtoff;

    // Publish the path before the handler can see the new mode.
    g_folderMode = false;
    std::memset(g_path, 0, sizeof g_path);
    // The zeros set above serve as the terminator.
    std::memcpy(g_path, path.c_str(), path.size());
    g_folderMode = folder;
    g_callback = callback;
    // Lets the next crash claim the handler afresh.
    g_inHandler = 0;

    if (!Dump_PrepareThread()) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    struct sigaction sa {};
    sa.sa_sigaction = Handler;
    // SA_ONSTACK lets the handler run after a stack overflow, when the normal stack has no room;
    // SA_SIGINFO supplies the fault details and registers.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // All the handled signals are blocked during the handler, so a second one does not interrupt
    // the dump halfway.
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    for (int sig : kSignals) {
        if (::sigaction(sig, &sa, nullptr) != 0) {
            SetLastErrorFromErrno(errno);
            return FALSE;
        }
    }
    return TRUE;
}
