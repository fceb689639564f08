// iconpng: makes the program's desktop icons from its XPM pictures.
//
//   iconpng OUTDIR NAME SIZES XPM...
//
// For each size in the comma-separated SIZES (pixels, square) it writes
// OUTDIR/<size>x<size>/apps/NAME.png, the icon theme's layout, scaled from
// the smallest picture at least that large (else the largest). Any fault
// names its cause, ends with status 1 and leaves no partial file.
#include "icon_image.h"

#include "source.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMaxIconSide = 1024;

// The sizes of "16,32,48"; empty when any is not a number from 1 to 1024.
std::vector<int> parse_sizes(const std::string& text) {
    std::vector<int> sizes;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        if (word.empty() || word.size() > 4 || word.find_first_not_of("0123456789") != word.npos)
            return {};
        int side = std::stoi(word);
        if (side < 1 || side > kMaxIconSide) return {};
        sizes.push_back(side);
        start = end + 1;
    }
    return sizes;
}

// A name that stays one file inside its folder.
bool plain_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

int run(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: iconpng OUTDIR NAME SIZES XPM...\n");
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    const std::string name = argv[2];
    const std::vector<int> sizes = parse_sizes(argv[3]);
    if (!plain_name(name)) {
        std::fprintf(stderr, "iconpng: '%s' is not a plain file name\n", name.c_str());
        return 1;
    }
    if (sizes.empty()) {
        std::fprintf(stderr, "iconpng: sizes '%s' are not numbers from 1 to %d\n", argv[3],
                     kMaxIconSide);
        return 1;
    }
    std::vector<iconpng::RgbaImage> pictures;
    for (int i = 4; i < argc; ++i) {
        const rescomp::Location where{argv[i], 0};
        pictures.push_back(
            iconpng::rgba_from_xpm(rescomp::parse_xpm(rescomp::read_binary(argv[i], where), where)));
        if (pictures.back().width != pictures.back().height) {
            std::fprintf(stderr, "%s: error: an icon picture must be square\n", argv[i]);
            return 1;
        }
    }
    for (int side : sizes) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const std::filesystem::path folder = outDir / size / "apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "iconpng: cannot create %s: %s\n", folder.c_str(),
                         ec.message().c_str());
            return 1;
        }
        iconpng::RgbaImage icon = iconpng::scale_area(*iconpng::pick_source(pictures, side), side, side);
        std::string error;
        if (!iconpng::write_png(icon, (folder / (name + ".png")).string(), &error)) {
            std::fprintf(stderr, "iconpng: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // Compile errors name the file and the fault already.
        std::fprintf(stderr, "iconpng: %s\n", e.what());
        return 1;
    }
}
