// MergeDeltaFont: the entry a linking host calls to fold a later delta font of a face
// into the font object made from an earlier one, so that a document embeds one font
// holding the glyphs of all pieces (see DeltaTables.h for delta fonts).
#pragma once

class PdfBaseFont;

// Folds delta into target; both must be TrueType font objects (simple or composite)
// of the same face, which is the caller's to make sure of. The target takes the
// delta's character codes, advances and glyph boxes where it has none, and the
// outlines of the glyphs it does not carry yet, which its embedding splices into the
// font program. The delta is not changed.
//
// Returns true when the delta was merged. Returns false, with the target unchanged,
// when either argument is not a TrueType font object or the delta cannot be expanded
// (its tables damaged). Never throws: hosts call it across their C-style boundary.
__attribute__((visibility("default"))) bool MergeDeltaFont(PdfBaseFont* target, PdfBaseFont* delta) noexcept;
