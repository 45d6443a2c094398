#include "Metadata/ICCprof.h"

#include "ObjectModel/FileFunctions.h"
#include "ObjectModel/UtfConverter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdint>

std::map<std::string, int> ICCprof::cstags;

namespace {

// ICC.1 header: 128 bytes; the data colour space signature at bytes 16..19, the
// profile file signature "acsp" at bytes 36..39.
const size_t ICC_HEADER_SIZE = 128;
const size_t COLOUR_SPACE_OFFSET = 16;
const size_t SIGNATURE_OFFSET = 36;
// The profile size (big-endian) at bytes 0..3, the major version at byte 8, the
// profile/device class signature at bytes 12..15.
const size_t VERSION_OFFSET = 8;
const size_t CLASS_OFFSET = 12;

bool hasProfileSignature(const unsigned char* bytes, size_t size)
{
    return size >= SIGNATURE_OFFSET + 4 && bytes[SIGNATURE_OFFSET] == 'a'
        && bytes[SIGNATURE_OFFSET + 1] == 'c' && bytes[SIGNATURE_OFFSET + 2] == 's'
        && bytes[SIGNATURE_OFFSET + 3] == 'p';
}

} // namespace

ICCprof::ICCprof() : components(0)
{
    if (!cstags.empty()) return;
    // Colour space signatures of ICC.1, table 19, and their number of components.
    static const struct {
        const char* signature;
        int components;
    } spaces[] = {
        {"XYZ ", 3},
        {"Lab ", 3},
        {"Luv ", 3},
        {"YCbr", 3},
        {"Yxy ", 3},
        {"RGB ", 3},
        {"GRAY", 1},
        {"HSV ", 3},
        {"HLS ", 3},
        {"CMYK", 4},
        {"CMY ", 3},
        {"2CLR", 2},
        {"3CLR", 3},
        {"4CLR", 4},
        {"5CLR", 5},
        {"6CLR", 6},
        {"7CLR", 7},
        {"8CLR", 8},
        {"9CLR", 9},
        {"ACLR", 10},
        {"BCLR", 11},
        {"CCLR", 12},
        {"DCLR", 13},
        {"ECLR", 14},
        {"FCLR", 15},
    };
    for (const auto& space : spaces)
        cstags[space.signature] = space.components;
}

ICCprof::~ICCprof() = default;

ICCprof* ICCprof::Gen(const std::vector<unsigned char>& bytes)
{
    // The length is tested first, so a short buffer is never read past its end.
    if (bytes.size() < ICC_HEADER_SIZE || !hasProfileSignature(bytes.data(), bytes.size()))
        throw "ICCprof::Gen ::: Invalid ICC header";
    ICCprof* profile = new ICCprof();
    profile->bytes = bytes;
    std::string space(reinterpret_cast<const char*>(bytes.data()) + COLOUR_SPACE_OFFSET, 4);
    auto found = cstags.find(space);
    profile->components = found == cstags.end() ? 0 : found->second;
    return profile;
}

ICCprof* ICCprof::Gen(const std::wstring& path)
{
    const std::string file = UtfConverter::Utf8Text(path);
    const int fd = openRegularFile(file.c_str());
    if (fd < 0) {
        throw std::string("ICCprof::Gen ::: cannot read the ICC profile " + file + ": "
            + (errno == EINVAL ? "not a regular file" : std::strerror(errno)));
    }
    std::string content;
    errno = 0;
    const bool read = readWholeFile(fd, content, MAX_PROFILE_FILE_SIZE);
    const int error = errno;
    ::close(fd);
    if (!read) {
        throw std::string("ICCprof::Gen ::: cannot read the ICC profile " + file + ": "
            + (error != 0 ? std::strerror(error) : "larger than the 16 MiB a profile may have"));
    }
    if (!hasProfileSignature(reinterpret_cast<const unsigned char*>(content.data()), content.size()))
        throw "ICCprof::Gen ::: Invalid ICC header";
    return Gen(std::vector<unsigned char>(content.begin(), content.end()));
}

void ICCprof::getData(std::vector<unsigned char>& data) const
{
    data = bytes;
}

const char* ICCprof::PdfA1Refusal() const
{
    if (bytes.size() < ICC_HEADER_SIZE) return "ICCprof::PdfA1Refusal ::: ICC header is incomplete";
    const uint32_t declared = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16
        | static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    if (declared != bytes.size())
        return "ICCprof::PdfA1Refusal ::: ICC profile size in its header does not match the file (truncated "
               "or "
               "padded profile)";
    if (bytes[VERSION_OFFSET] >= 4)
        return "ICCprof::PdfA1Refusal ::: ICC profile version 4 or later is not allowed in PDF/A-1";
    const std::string deviceClass(reinterpret_cast<const char*>(bytes.data()) + CLASS_OFFSET, 4);
    if (deviceClass != "prtr" && deviceClass != "mntr")
        return "ICCprof::PdfA1Refusal ::: ICC profile is neither an output (prtr) nor a display (mntr) "
               "device "
               "profile";
    const std::string space(reinterpret_cast<const char*>(bytes.data()) + COLOUR_SPACE_OFFSET, 4);
    if (space != "GRAY" && space != "RGB " && space != "CMYK")
        return "ICCprof::PdfA1Refusal ::: ICC profile colour space is not gray, RGB or CMYK";
    return nullptr;
}
