// The low-fuel and low-condition warnings say so to every player: the driving interface is
// pictured (the real executable under xvfb-run) with both warnings lit and with none, and each
// picture is seen as a player with protanopia, deuteranopia or tritanopia sees it (Machado,
// Oliveira and Fernandes' 2009 simulation at full severity). In each, a warning's place looks
// plainly different with the warning than without, and the sign's warning icon and word stand out
// from the sign itself at 3:1 or more: the warning is read by its shape and word, not its red.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

using Rgb = std::array<double, 3>;
using Matrix = std::array<Rgb, 3>;

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

struct Vision {
    const char* name;
    Matrix m;  // on linear RGB
};
const Vision kVisions[] = {
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    // The pixel as the vision sees it, in linear RGB.
    Rgb seen(int x, int y, const Matrix& m) const {
        const unsigned char* p = px.data() + (static_cast<std::size_t>(y) * w + x) * 3;
        const Rgb lin{toLinear(p[0] / 255.0), toLinear(p[1] / 255.0), toLinear(p[2] / 255.0)};
        Rgb out{};
        for (int i = 0; i < 3; ++i)
            out[i] = std::clamp(m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2], 0.0, 1.0);
        return out;
    }
};
double luminance(const Rgb& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

Picture shoot(const fs::path& dir, const std::string& script) {
    const fs::path shot = dir / (script + ".png");
#if defined(__SANITIZE_ADDRESS__)
    const std::string leaks = "ASAN_OPTIONS=detect_leaks=0 ";  // as in the gameplay picture test
#else
    const std::string leaks;
#endif
    const std::string cmd = leaks + "SDL_AUDIODRIVER=dummy " + testsupport::xvfbRun() + " '" + CITYDRIVE_EXE +
                            "' --script '" + CITYDRIVE_TEST_DATA + "/" + script + ".txt' --screenshot '" +
                            shot.string() + "' --data-dir '" + (dir / script).string() + "' --fresh-data >'" +
                            (dir / (script + ".log")).string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the run failed; its output is in " << dir / (script + ".log");
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(shot.string().c_str(), &p.w, &p.h, &n, 3);
    if (!data) return p;
    p.px.assign(data, data + static_cast<std::size_t>(p.w) * p.h * 3);
    stbi_image_free(data);
    return p;
}

// Where each warning's sign stands in a 1280 x 720 window (top-left origin): beside its gauge.
struct Box {
    const char* what;
    int x0, y0, x1, y1;
};
const Box kSigns[] = {{"low fuel", 680, 29, 772, 51}, {"low condition", 680, 63, 772, 85}};

TEST(ColourBlindHud, EachWarningStandsOutByItsIconAndWordInEveryColourVision) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path dir = fs::temp_directory_path() / ("citydrive-cvd-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Picture on = shoot(dir, "hud_warnings"), off = shoot(dir, "hud_no_warnings");
    ASSERT_EQ(on.w, 1280);
    ASSERT_EQ(off.w, 1280);
    for (const Vision& v : kVisions)
        for (const Box& b : kSigns) {
            SCOPED_TRACE(std::string(v.name) + ", " + b.what);
            std::vector<double> lum;
            double difference = 0;
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) {
                    const Rgb a = on.seen(x, y, v.m), c = off.seen(x, y, v.m);
                    difference += std::fabs(a[0] - c[0]) + std::fabs(a[1] - c[1]) + std::fabs(a[2] - c[2]);
                    lum.push_back(luminance(a));
                }
            difference /= static_cast<double>(lum.size());
            EXPECT_GT(difference, 0.15) << "the sign's place looks much the same with and without it";
            std::sort(lum.begin(), lum.end());
            const double sign = lum[lum.size() / 2];         // most of the sign is its plate
            const double mark = lum[lum.size() * 97 / 100];  // the icon's and the word's strokes
            EXPECT_GT((mark + 0.05) / (sign + 0.05), 3.0) << "plate " << sign << ", marks " << mark;
        }
    fs::remove_all(dir);
}

}  // namespace
