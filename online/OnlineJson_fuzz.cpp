// The parsers of the online services' replies: the storage token reply, the
// account service's page and form data, the formula reply, and the log
// redaction every reply passes through.
#include "online/CloudUpload.h"
#include "online/FormulaNetRequest.h"
#include "online/FormulaRecognition.h"
#include "platform/base/HttpTransport.h"
#include "platform/base/RedactForLog.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string id, secret, token;
    ParseStsTokenReply(text, id, secret, token);
    BuildFormFields(text);
    ParseFormulaReply(text);
    PageScriptFor("cb", text);
    yp::base::RedactForLog(text);
    Json::Value root;
    ParseJsonText(text, root);
    return 0;
}
