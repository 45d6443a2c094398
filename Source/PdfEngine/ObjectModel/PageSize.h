// A4 portrait in PDF points (210 x 297 mm at 72 points an inch, rounded): the page of
// an image placed without a page size of its own, and of compact pages of a document
// opened without one.
#pragma once

constexpr int A4_WIDTH = 595;
constexpr int A4_HEIGHT = 842;
