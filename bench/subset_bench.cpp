// Subsets one face to the glyphs of the given characters, as the composite font
// does: the file read, the face parsed, the glyphs looked up and the face cut down
// with glyph ids kept. Prints the mean time per run in milliseconds and the subset's
// size in bytes, and writes the subset to OUT.
// Usage: subset_bench FONT FACE(-1: single font) CODEPOINTS(hex,comma) RUNS OUT
#include "Fonts/SfntFace.h"
#include "Fonts/TTFSubSet.h"
#include "ObjectModel/FileFunctions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: subset_bench FONT FACE CODEPOINTS RUNS OUT\n");
        return 2;
    }
    const std::string path = argv[1];
    const int face = atoi(argv[2]);
    std::vector<int> codes;
    std::stringstream list(argv[3]);
    for (std::string item; std::getline(list, item, ',');)
        codes.push_back(static_cast<int>(strtol(item.c_str(), nullptr, 16)));
    const int runs = atoi(argv[4]);
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
        SfntFace parsed;
        parsed.fileName = path;
        if (face >= 0) parsed.collectionIndex = std::to_string(face);
        parsed.ParseFontInToTables({});
        auto used = std::make_shared<UsedGlyphs>();
        for (int c : codes) {
            const SfntFace::Metrics& m = parsed.readCharTTMetrics(c);
            (*used)[m.first] = {m.first, m.second, c};
        }
        TTFSubSet subset(path, parsed.getFullFont(), 0, used, parsed.sfntOffset, false, false, {}, {});
        out = subset.ParseFontInToTables();
    }
    const double ms
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
    std::ofstream(argv[5], std::ios::binary) << out;
    printf("%.3f %zu\n", ms, out.size());
    return 0;
}
