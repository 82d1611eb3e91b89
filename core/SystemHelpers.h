#pragma once
// Small system helpers: the Windows generation the program reports, internet
// connectivity, digit endings, counters.
#include <string>

// 5 (the "Windows 10" branch, the newest the program knows) with the
// operating system's own name.
int GetWindowsGeneration(std::string& name);
bool IsWindowsXPorLater();
// 1 on the oldest generation the program tells apart, 2 on any other
// system, 0 when the system's version cannot be read.
int CheckOsVersion();
bool IsRunningOnWow64();

// 0 connected to the internet, 1 not connected, 2 local network only, 3 the query failed.
int GetInternetConnectivity();
// Connectivity from the routing table text (/proc/net/route) and whether any
// non-loopback interface is up.
int ConnectivityFromRoutes(const std::string& routeTable, bool nonLoopbackUp);

std::string WideToMultiByte(const std::string& text);
bool EndsWithDigits(const std::string& text);
int FormatIntText(int value, char* buffer, std::size_t size);
// The thumbnail counter before its increment (atomic).
int NextThumbnailIndex();
