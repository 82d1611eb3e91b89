#pragma once
// The presenter window's rules that need no window: file names, the
// recording label, pen widths, colours, line types and font faces.
#include <cstdint>
#include <ctime>
#include <string>

// folder + "/" + the prefix (made safe for a file name) + the local time as
// "%d_%02d_%02d_%02d_%02d_%02d" + ext; "(n)" before ext when the name is taken.
std::string PresenterFilePath(const std::string& folder, const std::string& prefix, const std::tm& local,
                              const std::string& ext);
// "( HH:MM:SS" of the elapsed time (hours counted on past 24) and " / n.nnMB )".
std::string PresenterTimeText(std::int64_t elapsedMs);
std::string PresenterSizeText(std::uint64_t bytes);
inline constexpr const char* kPresenterIdleInfo = "( 00:00:00 / 0MB )";
// The pen width of a slider value (1..100): value / 5 + 1.
int PenWidthOfSlider(int value);
// 0xAARRGGBB (a skin colour) as 0x00BBGGRR, and back as opaque.
std::uint32_t SkinColourToPen(std::uint32_t argb);
std::uint32_t PenColourToSkin(std::uint32_t bgr);
// Line types of the combo's items: 4, 5, 6 (every item past the second is 6)
// and the combo image of each.
int LineTypeOfItem(int item);
std::string LineTypeImage(int lineType);
// A face name as a font record holds it: at most 31 bytes, never cut inside a character.
std::string FaceNameForFont(const std::string& face);
// An exposure read from settings or a slider, within 1..2000 (2000 automatic).
int ClampExposure(int value);
inline constexpr int kAutoExposure = 2000;
