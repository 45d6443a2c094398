// Block segmentation: which pixels of a (half-resolution) gray page belong to the
// bitonal mask of a compact page.
//
// The page is cut into square blocks (6 x 6 as the separator calls it). Each block's
// gray levels are split into a dark and a light class; the block is classed as text,
// background, flat or busy; text blocks along a row of blocks are accepted only as runs
// that stand against background; then what is connected to picture-like blocks, thick
// areas of strongly varying gray and long low-contrast edges is removed again.
//
// The flood fills share one process-wide stack: one segmentation at a time in the
// process. The stack is released at the end of every segmentation, also a failed one.
#pragma once

// Segments the W x H gray image.
//
// gray        caller-owned, read only: W x H bytes, rows back to back.
// mask        caller-owned, W x H bytes, written: 1 = mask pixel, 0 = not.
// thresholds  caller-owned, (W / blockSize) x (H / blockSize) bytes, zero-filled by
//             the caller: one gray threshold per block at row x (W / blockSize) +
//             column; blocks of the outer ring are not visited and keep 0.
// Returns 1 when done; 0 when working memory cannot be had or the arguments are
// unusable (a negative size, blockSize below 1, a null buffer where one is needed);
// on 0 the mask may be partly written.
int fnSegmentation(
    const unsigned char* gray, unsigned char* mask, int blockSize, int W, int H, unsigned char* thresholds);

// The two-class split of a block's gray levels: values are the n distinct levels in
// ascending order and counts their (non-zero) frequencies. Writes the dark class mean
// to *lo and the light class mean to *hi. For n of 3 or more the split point climbs
// from the middle of the values towards a larger between-class variance (in both
// directions from the middle). blockSize is not read. Returns the best between-class
// variance found, truncated to an int (0 for fewer than 3 values).
int calc_min_gamma_Otsu(
    const unsigned char* values, const int* counts, unsigned n, int blockSize, int* lo, int* hi);

// The same climb on the within-class variance, computed in integers (each class's sum
// of squares less its squared sum over its count, added, over the total count), the
// smaller the better: writes the class means of the split reached to *lo and *hi (both
// 0 for fewer than 3 values) and returns the smallest within-class variance found (0
// for fewer than 3 values). The segmentation itself uses calc_min_gamma_Otsu.
int calc_min_gamma(
    const unsigned char* values, const int* counts, unsigned n, int blockSize, int* lo, int* hi);

// Replaces the 8-connected region of pixels equal to oldValue that contains (x, y) by
// newValue, in the W x H byte image (oldValue and newValue must differ). Does nothing
// when (x, y) lies outside the image or does not hold oldValue. Returns 1, or 0 when
// the fill stack cannot grow (the region is then only partly replaced).
int Fill_Mask(
    unsigned char* image, int W, int H, unsigned char oldValue, unsigned char newValue, int x, int y);
