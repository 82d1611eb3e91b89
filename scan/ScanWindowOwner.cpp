/*
 * Tests readability by opening the file; returns 1 on failure, without any message.
 */
#include "scan/ScanWindowOwner.h"

#include <fstream>

int ScanWindowOwner::CheckFileValidityWithWndMsg(const std::string& path, const char*) {
    std::ifstream in(path, std::ios::binary);
    return in.is_open() ? 0 : 1;
}
