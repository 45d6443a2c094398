// Connected components (marks) of a stripe bitmap: the candidate symbols of the JBIG2
// symbol dictionaries.
#pragma once

#include "bmp.h"

#include <vector>

namespace jb2 {

struct Mark {
    int x = 0, y = 0;          // top-left corner of the bounding box in the stripe
    int width = 0, height = 0; // box size
    int cx = 0, cy = 0;        // centroid of the black pixels relative to the box, rounded
    Bitmap bitmap;             // width x height, the component's pixels only
};

// Cuts every 8-connected component out of the stripe, in the raster order of each
// component's first pixel (by its topmost row, then by the leftmost black pixel of that
// row). The stripe is white afterwards.
std::vector<Mark> extract_all_marks(Bitmap& stripe);

// The mean position of the mark's black pixels, each coordinate rounded half away from
// zero; sums are halved (with rounding up) whenever they reach 2^30 - 1 together.
void marktype_calc_centroid(Mark& mark);

} // namespace jb2
