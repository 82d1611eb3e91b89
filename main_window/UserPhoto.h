#pragma once
// The signed-in user's photo for the user button: fetched over https (http
// only to a loopback host), at most 2 MiB, into a temporary name that takes
// the target's place only once it decodes as a picture.
#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxUserPhotoBytes = 2u << 20;

// True when target now holds the photo; a failure leaves target as it was.
bool FetchUserPhoto(const std::string& url, const std::string& target);
