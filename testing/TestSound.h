#pragma once
// Sound for the tests on a machine without a sound card: tone files, ALSA
// file plugins that read them as capture devices (HOME's .asoundrc), and the
// pitch of what came back.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace yp::testing {

// One second of a sine tone, 48 kHz mono signed 16-bit, as a raw file; its path.
std::string WriteTone(const std::filesystem::path& path, int hz);
// An .asoundrc definition of pcm NAME ("!default") that captures the raw file.
std::string AlsaFilePcm(const std::string& name, const std::string& infile);
// An .asoundrc definition of every plughw:CARD=...,DEV=... capturing the raw file.
std::string AlsaFileCards(const std::string& infile);
// HOME's .asoundrc becomes text (removed when empty), and ALSA reads it again.
void UseAsoundrc(const std::string& text);
// The pitch of 48 kHz samples by their zero crossings (0 for none).
double ToneHz(const std::vector<std::int16_t>& samples);

}  // namespace yp::testing
