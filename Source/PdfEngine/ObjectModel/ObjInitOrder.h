// Load-time construction order of the object model's static values.
//
// Other static objects of the library (font tables, XMP schema names, the
// security handler's constants) are built from the PDF name constants and the
// element statics, and C++ leaves the order of dynamic initialisation across
// translation units unspecified. The statics of the object model are therefore
// given explicit GCC/Clang initialisation priorities, which run before every
// static without one, in increasing priority order:
//   WYR_INIT_ELEM_TEXTS  the narrow-string statics of the element classes (and the
//                        reverse maps of the text encodings, PdfEnc)
//   WYR_INIT_ELEM_VALUES the element instances built from those texts
//   WYR_INIT_NAMES       the PdfIdentifier name constants
//   WYR_INIT_FONTS       the font constants, the glyph list and the font registries
//                        (other statics of the font classes are built from them)
// Destruction runs in the reverse order, so the constants outlive every static
// that was built from them.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define WYR_INIT_ELEM_TEXTS __attribute__((init_priority(1000)))
#define WYR_INIT_ELEM_VALUES __attribute__((init_priority(1001)))
#define WYR_INIT_NAMES __attribute__((init_priority(1002)))
#define WYR_INIT_FONTS __attribute__((init_priority(1003)))
#else
#define WYR_INIT_ELEM_TEXTS
#define WYR_INIT_ELEM_VALUES
#define WYR_INIT_NAMES
#define WYR_INIT_FONTS
#endif
