#pragma once
// Pieces every online feature shares: the request header block of the
// maker's web services, the two escapings for form bodies and queries, the
// support page and the device family of a serial number.
#include <string>
#include <string_view>
#include <vector>

// The program's bundle identifier ([Install] AppBundle), sent as App-Key and
// App-Bundle (empty when the installation names none).
std::string ServiceBundleId();

// The nine header lines of a service request, without line ends. token and
// userId fill T-ID and U-ID (empty for the scanner service).
std::vector<std::string> BuildServiceHeaderLines(std::size_t bodyLength, int internationalEdition,
                                                 const std::string& token = "", const std::string& userId = "");
// The same lines, each ended by "\r\n". Returns 0.
int BuildServiceHttpHeaders(std::string& headers, std::size_t bodyLength, int internationalEdition);

// "%" "+" "&" "=" "?" escaped in place (in that order, nothing twice). Returns 0.
int EscapeUrlValue(std::string& text);
// Form percent-encoding: letters, digits, "-_.~" stay, space becomes "+",
// every other byte "%XX" (upper case).
std::string UrlEncode(std::string_view text);

// The support page address with "?sn=" and "&type=" for the page kind
// (1 software, 2 video, 3 manual, other: nothing after "&type=").
std::string SupportPageAddress(int kind);
// Opens SupportPageAddress(kind) in the browser. Returns 0.
int OpenSupportPage(int kind);

// 1 to 256 characters matching the whole of
// "^[\.a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\.[a-zA-Z0-9_-]+)+$".
bool IsValidEmailAddress(const std::string& email);
// The first maxChars characters of UTF-8 text (never half a character).
std::string CutToCharacters(const std::string& text, std::size_t maxChars);

// Device family 1-8 by serial prefix; 0 for an unknown or malformed serial.
int GetDeviceFamilyFromSerial(const std::string& serial);
