// Mixed-raster layer separation: one decoded page image becomes the three layers of a
// compact page, a full-resolution bitonal mask that marks text and line art, a reduced
// background image and a reduced foreground colour image that shows through the mask.
//
// Plain functions over caller-owned buffers. Images are 8-bit samples, rows from the
// top, back to back; `components` is 1 (gray) or 3 (R, G, B interleaved, row stride
// 3 x width). A layer reduced by a factor f has (width / f) x (height / f) cells
// (integer divisions: the right and bottom remainders belong to no cell); cell (cx, cy)
// is stored at (cy x (width / f) + cx) x components.
//
// Process-wide state: COLOR_SPACE and the fill stack of the segmentation, so one
// separation at a time in the process. Nothing is printed.
#pragma once

#include <cstddef>

// Splits a page into its layers.
//
// src     caller-owned, read only: width x height x components bytes.
// bg      caller-owned, (width / bgFactor) x (height / bgFactor) x components bytes:
//         the mean colour of each bgFactor x bgFactor cell, taken beside text edges
//         from the side away from the text.
// fg      caller-owned, (width / fgFactor) x (height / fgFactor) x components bytes:
//         the colour of the mask pixels of each fgFactor x fgFactor cell; cells with
//         none are filled from their neighbourhood.
// mask    caller-owned, width x height bytes: 1 = foreground (text) pixel, which shows
//         the foreground layer; 0 = background. No other values.
// The composer of compact pages passes bgFactor 4, 3 or 2 and fgFactor 6.
//
// Returns 1 when the three layers are written; 0 when the arguments are unusable (a
// null buffer, a width or height below 1, components other than 1 or 3, a factor
// below 1, sizes that do not fit in memory) or working memory cannot be had. On 0
// none of the three layers has been touched.
int fnMRC_Encoder(const unsigned char* src, int width, int height, int components, int bgFactor, int fgFactor,
    unsigned char* bg, unsigned char* fg, unsigned char* mask);

// ---- the steps of fnMRC_Encoder, usable on their own (arguments are not checked) ----

// Luminance of every RGB pixel: Y = (2449 R + 4809 G + 934 B + 4096) >> 13.
// rgb: width x height x 3 bytes; gray: width x height bytes.
void fnRGB2Y(const unsigned char* rgb, unsigned char* gray, int width, int height);

// Block means: dst pixel (x / factor, y / factor), row stride width / factor, is the
// truncated mean of the factor x factor pixels of src starting at (x, y), for x and y
// multiples of factor below the largest even number not above width (height).
void fnDecimation_Grayscale(const unsigned char* src, int width, int height, unsigned char* dst, int factor);

// Raises tinted, yellowed or unevenly lit paper to the level of white paper in the
// gray images the segmentation and the mask refinement read: each pixel of fullGray
// (width x height) is multiplied by the gain that takes the paper around it to 240,
// and halfGray (its 2 x 2 means, row stride width / 2) is made again from it. The
// paper is the light peak of each 32 x 32 tile of halfGray. A page is left as it is
// when its paper is 224 or lighter, when most tiles show no paper, or when many plain
// tiles are less than half as light as its paper (a photograph's shadows); a plain
// area more than a sixth darker than the paper around it (a tinted box) keeps its
// shade against the paper. Deterministic, in time linear in the pixels.
// Returns 1, or 0 when working memory cannot be had (nothing is changed then).
int fnPaperNormalization(unsigned char* fullGray, unsigned char* halfGray, int width, int height);

// The full-resolution mask from the segmentation of the image reduced by `factor`:
// each pixel under a half-mask pixel that is set becomes 1 when its gray value is
// below the threshold of its block (blockSize x blockSize blocks of the reduced
// image), every other pixel 0. gray, mask: width x height bytes; halfMask:
// (width / factor) x (height / factor) bytes; thresholds as fnSegmentation writes them.
void fnMaskRefinement(const unsigned char* gray, unsigned char* mask, const unsigned char* halfMask,
    const unsigned char* thresholds, int width, int height, int factor, int blockSize);

// The background layer (sizes as for fnMRC_Encoder's bg): the mean over each cell of
// the non-mask pixels off the image border, each taken from the neighbour away from a
// mask edge next to it; a cell with none takes the value of an earlier cell of its row.
void fnBG_Generation(const unsigned char* src, unsigned char* bg, const unsigned char* mask, int width,
    int height, int components, int factor);

// The foreground layer (sizes as for fnMRC_Encoder's fg): the mean of the mask pixels
// of each cell whose four neighbours are mask pixels too, dark near-neutral colours
// pushed 20 levels darker; then DataFilling_x fills the cells that had none.
void fnFG_Generation(const unsigned char* src, unsigned char* fg, const unsigned char* mask, int width,
    int height, int components, int factor);

// Replaces the white pixels (255, or 255, 255, 255) of a width x height image with
// `components` samples per pixel, in 8 x 8 tiles, by colours run on from the tile's
// other pixels or, for a wholly white tile, from the next tiles of its row. Images
// with another component count than 1 or 3 are left as they are.
void DataFilling_x(unsigned char* image, int width, int height, int components);

// 1: the layers are RGB or gray, white is 255 in every channel. Any other value makes
// the layer generators take 255, 128, 128 as the white of colour layers.
// fnMRC_Encoder sets it to 1 on every call.
extern int COLOR_SPACE;

// v clamped to 0..255.
int clip(int v);

// ---- offered beside the separation (fnMRC_Encoder calls neither) ----

// Copies the interior of a width x height byte image (rows 1 to height - 2, columns 1
// to width - 2) from src into dst and leaves dst's border as it was. Images smaller
// than 3 x 3 have no interior: nothing is written.
void fnSmoothing(const unsigned char* src, unsigned char* dst, int width, int height);

// Marks near-white areas around the marks of a mask in `out`, as the inverse of the
// mask (1 where the mask is 0, 0 where it is 1), in cells of 24 x 24 pixels (the
// (width / 24) x (height / 24) whole cells; the remainders take no part).
// rgb: width x height x 3 bytes; mask: width x height bytes, non-zero for a mask pixel;
// marks: width x height ints, a non-negative value where a pixel belongs to a mark;
// out: width x height bytes, written only over the cells taken.
// A cell is examined once, from the first mask pixel in it (row by row) that lies at
// least 48 pixels from every edge of the image. It is taken when its pixels with no
// mask pixel in their 3 x 3 neighbourhood (there is at least one) carry no mark, their
// channel means add up to more than 692, and fewer than 20 of them have red or green at
// or below 230 or blue at or below 220. Then each of its four neighbouring cells not
// yet examined is recorded as examined when none of its 576 pixels is a mask pixel or
// carries a mark and at most 4 of its inner pixels (those off the cell's own border)
// have a channel at or below 230, and is taken too when also each channel's mean over
// its 576 pixels exceeds 230. The neighbours' neighbours are not visited. Nothing is
// written when the map of examined cells cannot be allocated.
void WHITE_MASK_GENERATION(const unsigned char* rgb, unsigned char* mask, const int* marks,
    unsigned char* out, int width, int height);

// Zero-filled memory for the separator's working images (null when there is none; a
// size of 0 still gives a block); MEM_FREE releases it (null is ignored).
void* MEM_ALLOC(std::size_t size);
void MEM_FREE(void* p);
