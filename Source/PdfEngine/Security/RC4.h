// The RC4 engine of the reader side and the fallback of the writer: the same
// cipher, over the same low-level routines, as RC4Microsoft.
#pragma once

#include "Security/RC4Microsoft.h"

class RC4 : public RC4Microsoft {};
