// PDFDocEncoding (ISO 32000-1 D.2, table D.2): the one-byte encoding of the
// passwords of the standard security handler's revisions 2 to 4 (7.6.3.3).
#pragma once

#include <string>
#include <vector>

// out = the PDFDocEncoding bytes of the UTF-8 text. False (out emptied) when the
// text is not valid UTF-8 or holds a character that has no code there.
bool toPdfDocEncoding(const std::string& utf8, std::vector<unsigned char>& out);
