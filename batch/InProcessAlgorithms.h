#pragma once
// Handwriting erasure and punched-hole filling in the program's own process,
// for the batch windows. Each turns one picture into one output file (the
// same path twice works in place), keeps the source's resolution, and always
// leaves an output: when the algorithm fails the source is copied as it is.

// Result of a call whose algorithm failed (the output then holds the source).
inline constexpr int kInProcessAlgorithmFailed = 901;

// mode != 0 also whitens the background. 0 on success, else 901.
int HandwrittenErase(const char* source, const char* destination, unsigned char mode);
// Holes whose radius lies between the two parameters (pixels). 0 or 901.
int HoleFill(const char* source, const char* destination, int minRadius, int maxRadius);
