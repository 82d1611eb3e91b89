/*
 * Stands in for a microphone by writing a raw sine tone and the ALSA configuration that plays it
 * back as captured sound. A test writes the tone, builds a definition naming that file, installs
 * it with UseAsoundrc, captures, and checks the pitch with ToneHz.
 */
#include "testing/TestSound.h"

#include "testing/TestHome.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdlib>

namespace yp::testing {

std::string WriteTone(const std::filesystem::path& path, int hz) {
    std::string bytes;
    for (int i = 0; i < 48000; ++i) {
        const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / 48000.0));
        bytes.append(reinterpret_cast<const char*>(&v), 2);
    }
    WriteFile(path, bytes);
    return path.string();
}

std::string AlsaFilePcm(const std::string& name, const std::string& infile) {
    return "pcm." + name + " {\n  type file\n  slave.pcm null\n  file \"/dev/null\"\n  infile \"" + infile +
           "\"\n  format \"raw\"\n}\n";
}

std::string AlsaFileCards(const std::string& infile) {
    return "pcm.!plughw {\n  @args [ CARD DEV ]\n  @args.CARD { type string }\n"
           "  @args.DEV { type integer default 0 }\n  type file\n  slave.pcm null\n  file \"/dev/null\"\n"
           "  infile \"" +
           infile + "\"\n  format \"raw\"\n}\n";
}

void UseAsoundrc(const std::string& text) {
    const std::filesystem::path rc = std::filesystem::path(std::getenv("HOME")) / ".asoundrc";
    if (text.empty())
        std::filesystem::remove(rc);
    else
        WriteFile(rc, text);
    // ALSA caches its global configuration; dropping it makes the next open read the changed file.
    snd_config_update_free_global();
}

double ToneHz(const std::vector<std::int16_t>& s) {
    int n = 0;
    // A cycle changes sign twice, so one second at 440 Hz gives about 880 changes, and 880 * 48000
    // / 2 / 48000 is 440.
    for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return s.empty() ? 0.0 : n * 48000.0 / 2 / static_cast<double>(s.size());
}

}  // namespace yp::testing
