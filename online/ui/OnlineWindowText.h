#pragma once
// Texts the online windows show (key texts of the translation tables).
inline constexpr const char* kNetworkErrorText = "网络异常，请确保网络正常运行后再试！";
