#pragma once
// Handwriting erasure and punched-hole filling in the program's own process,
// for the batch windows. Each turns one picture into one output file (the
// same path twice works in place), keeps the source's resolution and
// replaces the output whole. When the algorithm fails, another output gets
// the source copied as it is; in place the file is left untouched.

// Result of a call whose algorithm failed or whose output was not written.
inline constexpr int kInProcessAlgorithmFailed = 901;

// mode != 0 also whitens the background. 0 on success, else 901.
int HandwrittenErase(const char* source, const char* destination, unsigned char mode);
// Holes whose radius lies between the two parameters (pixels). 0 or 901.
int HoleFill(const char* source, const char* destination, int minRadius, int maxRadius);
