/*
 * Answers questions about the system from Linux sources: uname, the routing table and the
 * interface list. GetInternetConnectivity gathers the raw facts and leaves the decision to
 * ConnectivityFromRoutes, which touches no system state and can be tested with plain text.
 */
#include "core/SystemHelpers.h"

#include "core/TextConvert.h"
#include "platform/win/WinSystem.h"
#include "platform/win/WinTime.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <regex>
#include <sstream>
#include <sys/utsname.h>

int GetWindowsGeneration(std::string& name) {
    name = GetOsPrettyName();
    return 5;
}

bool IsWindowsXPorLater() { return true; }

int CheckOsVersion() {
    utsname version{};
    return uname(&version) == 0 ? 2 : 0;
}

bool IsRunningOnWow64() { return false; }

int ConnectivityFromRoutes(const std::string& routeTable, bool nonLoopbackUp) {
    std::istringstream lines(routeTable);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string iface, destination;
        // Destination 00000000 is the default route; a row that names it on an interface other
        // than lo settles the answer at once.
        if (f >> iface >> destination && destination == "00000000" && iface != "lo") return 0;
    }
    return nonLoopbackUp ? 2 : 1;
}

int GetInternetConnectivity() {
    std::ifstream routes("/proc/net/route");
    if (!routes) return 3;
    std::ostringstream text;
    text << routes.rdbuf();
    bool up = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // getifaddrs may list an interface without an address, so ifa_addr is checked for
            // null.
            if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK) && a->ifa_addr) up = true;
        }
        freeifaddrs(list);
    }
    return ConnectivityFromRoutes(text.str(), up);
}

std::string WideToMultiByte(const std::string& text) { return UnicodeToAnsi(text); }

bool EndsWithDigits(const std::string& text) {
    static const std::regex kDigits("\\d+$");
    return std::regex_search(text, kDigits);
}

int FormatIntText(int value, char* buffer, std::size_t size) { return std::snprintf(buffer, size, "%d", value); }

int NextThumbnailIndex() {
    // Seeded from the tick count on the first call; fetch_add then hands concurrent callers
    // different numbers.
    static std::atomic<int> counter{static_cast<int>(GetTickCount())};
    return counter.fetch_add(1);
}
