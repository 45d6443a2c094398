// ICCprof: an ICC profile file (ICC.1) held whole, with the number of colour
// components of its data colour space.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class ICCprof {
public:
    // Data colour space signatures (ICC.1, header bytes 16..19) to their number
    // of components. Filled by the first construction.
    static std::map<std::string, int> cstags;

    // Largest profile file read: output profiles of printing presses reach a few
    // megabytes; a larger file is no profile to embed, and a file without end must
    // not be read until memory runs out.
    static const size_t MAX_PROFILE_FILE_SIZE = 16 * 1024 * 1024;

    ICCprof();
    ~ICCprof();

    // A new profile (owned by the caller) holding a copy of bytes. Throws
    // "ICCprof::Gen ::: Invalid ICC header" when bytes hold fewer than the 128
    // bytes of an ICC header or lack the profile file signature "acsp" at 36.
    static ICCprof* Gen(const std::vector<unsigned char>& bytes);
    // The same for the whole content of a file. Throws a string "ICCprof::Gen :::
    // cannot read the ICC profile <path>: <reason>" when the file cannot be read
    // (missing, unreadable, not a regular file, larger than MAX_PROFILE_FILE_SIZE),
    // "ICCprof::Gen ::: Invalid ICC header" when its header lacks the signature, and
    // passes on the exception of the bytes form.
    static ICCprof* Gen(const std::wstring& path);

    // Components of the data colour space; 0 for a space not in cstags.
    int NumComponents() const { return components; }
    // Why the profile cannot be the destination profile of a PDF/A-1 output intent
    // (ISO 19005-1 6.2.2), or null when it can: the header's profile size must be the
    // size of the data, the version below 4 (PDF/A-1 rests on ICC.1:1998-09), the
    // class an output ("prtr") or display ("mntr") device, the data colour space
    // gray, RGB or CMYK.
    const char* PdfA1Refusal() const;
    // Replaces the content of data by a copy of the profile bytes.
    void getData(std::vector<unsigned char>& data) const;

private:
    std::vector<unsigned char> bytes;
    int components;
};
