#pragma once
// Client of the account and formula service: the user-information request,
// the requests the account pages hand over, and the automatic sign-in with
// the saved credentials when the service says the sign-in has expired.
// SendRequest blocks its caller until the exchange (on a worker thread of
// its own) has ended; results go to the settings, the account map and, as
// posted messages, to the main window.
#include "online/JsonText.h"

#include <json/value.h>

#include <string>
#include <vector>

class CFormulaNetRequest;

struct FormulaRequestInfo {
    int m_nKind = 0;            // what the request is for (AccountRequestKind)
    std::string m_strMethod;    // "POST"; anything else is sent as GET
    std::string m_strOptions;   // the page's options (JSON), or ""
    std::string m_strParam;     // {"url": ..., "param": {...}}
    std::string m_strCallback;  // page function that receives the reply, or ""
    CFormulaNetRequest* m_pOwner = nullptr;
    bool m_bRetry = false;  // the repeat after an automatic sign-in
};

class CFormulaNetRequest {
public:
    // kind (AccountRequestKind) travels with the request: requests of
    // different kinds may run at once, each reply is handled as its own.
    int SendRequest(int kind, std::string method, std::string options, std::string param, std::string callback);
    static int NetRequestThread(FormulaRequestInfo* record);
    void ProcessNetRequestContent(std::string reply, FormulaRequestInfo* record);

private:
    FormulaRequestInfo m_request;
};

// The form body of a page's "param" object: members in key order,
// key=value, percent-encoded, joined with "&".
std::string BuildFormFields(const std::string& paramJson);
// The nine header lines of an account or formula request, with the stored
// token and user id.
std::vector<std::string> AccountRequestHeaders(std::size_t bodyLength);
// The signed-in user's token (deciphered; "" when none or unreadable), and
// storing a new one enciphered.
std::string StoredAccountToken();
void StoreAccountToken(const std::string& token);
// True when an address may carry account requests: the account or sign-in
// service's own host over https (http only to a loopback host).
bool IsAccountServiceUrl(const std::string& url);
// True for a plain script identifier ([A-Za-z_$][A-Za-z0-9_$]*).
bool IsPlainIdentifier(const std::string& name);
// A reply callback a request may name: a plain identifier, or one of the
// page bridge's object ("yelk." and a plain identifier).
bool IsPageCallback(const std::string& name);
// The page script for a reply: the reply re-serialised as JSON, or as a
// string literal when it is not JSON.
std::string PageScriptFor(const std::string& callback, const std::string& reply);
// Text of a scalar JSON member: integers as digits, strings, booleans as
// "true"/"false"; "" for anything else.
std::string JsonScalarText(const Json::Value& value);
