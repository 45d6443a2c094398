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

// ---- the component operations under the names of the encoder's C interface ----
// A mark is the component record: a stripe handed to them is a mark of which only the
// bitmap is read (its size is the bitmap's). Those returning int give 0 on success and
// 1 on failure.
using marktype = Mark;

// A singly linked list of marks, known by its first node (null when empty); link is a
// spare word the list operations leave null.
struct marklist_node {
    marktype data;
    marklist_node* next = nullptr;
    void* link = nullptr;
};
using marklist = marklist_node*;

// Appends a node holding the mark (moved in) at the end of the list that *link starts
// (a null *link receives the node); returns the node, or null when there is no memory
// (after the error line "marklist_add: OUT of Memory in marklist_add ").
marklist_node* marklist_add(marklist* link, marktype mark);
int marklist_length(const marklist_node* first);
// Releases every node (with the marks it holds) and leaves *head null.
void marklist_free(marklist* head);
// Writes "<where>: <what> <detail>" and a line end to standard error.
void error(const char* where, const char* what, const char* detail);

// Appends one mark per component of the stripe (extract_all_marks' order) to the list
// and returns its head; *count receives the number appended. The two int arguments are
// not read. The stripe is white afterwards. Without memory for the list the marks of
// this call are dropped, *count is -1 and the head comes back as it was.
marklist extract_all_marks_num(marklist head, marktype* stripe, int, int, int* count);
// 0 with (*x, *y) moved to the next black pixel in raster order at or after it; 1 when
// there is none (the position then becomes (0, 0)) or the stripe is empty.
int next_pixel(const marktype* stripe, int* x, int* y);
// The component whose pixel (x, y) is, cut out of the stripe as extract_all_marks cuts
// each; a mark of size 0 when (x, y) lies outside the stripe or is white.
marktype boundary_extract_nested(marktype* stripe, int x, int y);

// Points of a traced boundary; they may repeat.
struct boundary {
    int count = 0;
    std::vector<int> x, y;
};
// Zeroes the record.
void boundary_init(boundary* b);
// Releases the points and zeroes the record.
void boundary_free(boundary* b);
int boundary_add(boundary* b, int x, int y);
// The first point, (0, 0) for an empty record.
void boundary_start(const boundary* b, int* x, int* y);
// The smallest and largest x and y of the points (all 0 for an empty record).
void boundary_bounds(const boundary* b, int* left, int* right, int* top, int* bottom);
// The outer boundary of the 8-connected component of (x, y): the pixels a walk round it
// visits, from the leftmost black pixel of its run in that row, each step going to the
// first black neighbour met turning clockwise from two directions left of the one it
// came by (directions 0 east, 1 south-east, ... 7 north-east); the walk ends back at the
// start, which it records again, when it is about to leave it as it first did. Pixels
// outside the stripe count as white; an isolated pixel gives one point. 1 for a null
// record or stripe, or a start that is white or outside.
int boundary_trace_inside8(const marktype* stripe, boundary* b, int x, int y);

// The 8-connected region of pixels equal to value (0 or 1) through (x, y) is set to
// newValue in the stripe and, when target is not null, each of its pixels (px, py) is
// set black in the target's bitmap at (px - offsetX, py - offsetY) where that lies
// inside it. Nothing happens when the start pixel does not hold value or already holds
// newValue. 1 for a null stripe, a start outside it, values other than 0 and 1, or no
// memory for the fill (the region may then be partly filled).
int marktype_fillextract8(
    marktype* stripe, marktype* target, int x, int y, int offsetX, int offsetY, int value, int newValue);
// Sets the mark's size and gives it a white bitmap of that size; 1 without memory (the
// bitmap is then empty).
int marktype_alloc(marktype* mark, int width, int height);
// Leaves the mark without a bitmap.
void marktype_init(marktype* mark);
// Nothing to do: a mark releases its bitmap itself.
void marktype_free(marktype* mark);
// Nothing to do: every fill keeps its stack for itself and releases it when it ends.
void marktype_fill_cleanup();

} // namespace jb2
