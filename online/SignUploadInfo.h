#pragma once
// One problem report of the report dialog, copied by value into the main
// window's report queue.
#include <deque>
#include <string>

struct SignUpload_INFO {
    std::string strSourcePic;             // the report folder's "signSources.jpg"
    std::string strLinePic;               // stays empty
    std::deque<std::string> dqResultPic;  // "signDest1.jpg" and, for a split page, "signDest2.jpg"
    std::string strDataFile;              // stays empty
    std::string strMainLog;
    std::string strOstrixLog;
    std::string strPagoraLog;
    std::string strPixwelLog;
    std::string strObjectKey;  // report type 2 only
    std::string strSN;
    std::string strSoftVersion;
    std::string strFwVersion;  // empty when the camera does not answer
    std::string strOsName;
    std::string strLanguage;
    std::string strDomestic;  // "0" international, "1" domestic
    std::string strProblem;
    std::string strFirstName;
    std::string strLastName;
    std::string strEmail;
    std::string strReportType;  // "1" or "2"
    std::string strErrorType;
};
