// The notice reply parser and the dismissal list splitter.
#include "online/MessagePush.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MessagePushInfo info;
    ParseMessagePushReply(text, info);
    std::vector<std::string> items;
    SplitString(text, items, "&");
    return 0;
}
