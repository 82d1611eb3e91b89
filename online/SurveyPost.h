#pragma once
// The purchase-channel answer and the user's e-mail address, posted to the
// scanner service; the outcome is kept in [SettingInfo] UpdateTrainning.
#include <string>

// Which window sends the address.
inline constexpr int kSurveyPartSettings = 2;
inline constexpr int kSurveyPartHelp = 3;
inline constexpr int kSurveyPartEmailPopup = 4;

// The channel text and online flag of a purchase channel (0 and above 4:
// "" and "0").
std::string PurchaseChannelText(int channel);
// The request address for the current g_strTrainningEMail and
// g_nPurchaseChannel; every value percent-encoded.
std::string SurveyPostUrl(int part);

// Posts the answer with g_strTrainningEMail (the caller stores it first).
// True only when the service answered code 1000. A post that reached the
// service sets g_nUpdateTrainning (1 accepted, 0 refused; a reply that is
// not JSON keeps it) and writes it; one that was never answered writes
// nothing.
bool UpdateTrainningEMail(int part);

// g_nUpdateTrainning as the survey post's pool thread and the windows share
// it: read and written atomically.
int SurveyAnswerState();
void SetSurveyAnswerState(int state);
