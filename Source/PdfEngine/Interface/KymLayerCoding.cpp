// The layer coding of compact pages: JPEG decoding of the scan, JPEG and JPEG 2000
// coding of the reduced layers, temporary layer files.
#include "Interface/KymPdfEngine.h"

#include "Enhancements/JPEG/JpegMemory.h"
#include "ObjectModel/SourceFile.h"
#include "ObjectModel/UtfConverter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <openjpeg.h>

namespace {

std::string narrow(const std::wstring& path)
{
    return UtfConverter::Utf8Text(path);
}

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An OpenJPEG output stream over a growing byte vector. The JP2 writer seeks back to
// fill in box lengths, so the stream keeps a position of its own.
struct MemoryStream {
    std::vector<unsigned char> bytes;
    size_t position = 0;
};

OPJ_SIZE_T memoryWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    if (m->position + count > m->bytes.size()) m->bytes.resize(m->position + count);
    std::memcpy(m->bytes.data() + m->position, buffer, count);
    m->position += count;
    return count;
}

OPJ_OFF_T memorySkip(OPJ_OFF_T count, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    if (count < 0 && (size_t)(-count) > m->position) return -1;
    m->position = (size_t)((OPJ_OFF_T)m->position + count);
    if (m->position > m->bytes.size()) m->bytes.resize(m->position);
    return count;
}

OPJ_BOOL memorySeek(OPJ_OFF_T to, void* user)
{
    auto* m = static_cast<MemoryStream*>(user);
    if (to < 0) return OPJ_FALSE;
    m->position = (size_t)to;
    if (m->position > m->bytes.size()) m->bytes.resize(m->position);
    return OPJ_TRUE;
}

void quietMessage(const char*, void*) {}

void errorMessage(const char* text, void*)
{
    std::fprintf(stderr, "JPEG 2000: %s", text);
}

} // namespace

int KymPdfEngine::read_JPEG_DATA(
    const std::wstring& path, std::vector<unsigned char>* pixels, int& width, int& height, int& components)
{
    if (path.empty() || pixels == nullptr) return 2;
    SourceFile file;
    std::string bytes;
    if (!file.open(narrow(path)) || !file.readAll(bytes)) return 2;
    return read_JPEG_DATA(bytes, pixels, width, height, components);
}

int KymPdfEngine::read_JPEG_DATA(
    const std::string& jpeg, std::vector<unsigned char>* pixels, int& width, int& height, int& components)
{
    if (pixels == nullptr) return 2;
    // Warnings count as errors: libjpeg answers a truncated or corrupt scan with a
    // warning and grey rows, which would make a page that looks written but is not
    // the scan.
    JpegMessages messages;
    messages.warningsFail = true;
    JpegDecoder decoder(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), messages);
    JpegHeader header;
    if (!decoder.readHeader(header)) {
        lastFailure
            = "KymPdfEngine::read_JPEG_DATA ::: the scan is no JPEG file libjpeg reads: " + decoder.failure();
        return 2;
    }
    // Four-component scans (CMYK, YCCK) are not page images the layers can carry.
    if (header.colourSpace != 1 && header.colourSpace != 3) {
        lastFailure = "KymPdfEngine::read_JPEG_DATA ::: the scan is neither grayscale nor RGB ("
            + std::to_string(header.components) + " components)";
        return 2;
    }
    // The foreground layer is the scan reduced 6 times: a smaller scan has an empty
    // layer, which no coder takes.
    if (header.width < MIN_SCAN_SIDE || header.height < MIN_SCAN_SIDE) {
        lastFailure = "KymPdfEngine::read_JPEG_DATA ::: the scan's size " + std::to_string(header.width) + "x"
            + std::to_string(header.height) + " is below the " + std::to_string(MIN_SCAN_SIDE) + " x "
            + std::to_string(MIN_SCAN_SIDE) + " pixels a compact page needs";
        return 2;
    }
    const unsigned long long pixelCount
        = (unsigned long long)header.width * (unsigned long long)header.height;
    if (header.width <= 0 || header.height <= 0 || pixelCount > MAX_SCAN_PIXELS) {
        lastFailure = "KymPdfEngine::read_JPEG_DATA ::: the scan's size " + std::to_string(header.width) + "x"
            + std::to_string(header.height) + " is beyond the " + std::to_string(MAX_SCAN_PIXELS)
            + " pixels a compact page decodes";
        return 2;
    }
    const size_t before = pixels->size();
    // The whole page at once: the buffer is sized before any row is read.
    pixels->resize(before + (size_t)pixelCount * decoder.outputComponents());
    if (!decoder.decode(pixels->data() + before)) {
        pixels->resize(before);
        lastFailure = "KymPdfEngine::read_JPEG_DATA ::: the scan cannot be decoded: " + decoder.failure();
        return 2;
    }
    width = header.width;
    height = header.height;
    components = decoder.outputComponents();
    return 1;
}

int KymPdfEngine::SaveToJPEGFile(const std::wstring& path, const std::vector<unsigned char>& samples,
    int width, int height, int components, int quality)
{
    std::string coded;
    if (SaveToJPEGMemory(coded, samples, width, height, components, quality) != 1) return 2;
    const int fd = open(narrow(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 2;
    File file(fdopen(fd, "wb"));
    if (!file) {
        close(fd);
        return 2;
    }
    const bool written = std::fwrite(coded.data(), 1, coded.size(), file.get()) == coded.size()
        && std::fflush(file.get()) == 0 && !std::ferror(file.get());
    return std::fclose(file.release()) == 0 && written ? 1 : 2;
}

int KymPdfEngine::SaveToJPEGMemory(std::string& out, const std::vector<unsigned char>& samples, int width,
    int height, int components, int quality)
{
    if (width <= 0 || height <= 0 || (components != 1 && components != 3)
        || samples.size() < (size_t)width * height * components)
        return 2;
    return encodeJpeg(samples.data(), width, height, components, quality, out) && !out.empty() ? 1 : 2;
}

int KymPdfEngine::SaveToJ2KFile(std::vector<unsigned char>& out, const std::vector<unsigned char>& samples,
    int width, int height, int components, float rate)
{
    if ((components != 1 && components != 3) || width <= 0 || height <= 0
        || samples.size() < (size_t)width * height * components)
        return 2;
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (int i = 0; i < components; ++i) {
        parms[i].dx = parms[i].dy = 1;
        parms[i].w = (OPJ_UINT32)width;
        parms[i].h = (OPJ_UINT32)height;
        parms[i].prec = 8;
        parms[i].sgnd = 0;
    }
    // The image holds RGB samples; the codestream's colour transform decorrelates them,
    // and the JP2 header names the decoded space sRGB, so readers that honour it get
    // the samples back and do not convert them a second time.
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
        opj_image_create((OPJ_UINT32)components, parms, components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY),
        opj_image_destroy);
    if (!image) return 2;
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = (OPJ_UINT32)width;
    image->y1 = (OPJ_UINT32)height;
    const size_t count = (size_t)width * height;
    for (int i = 0; i < components; ++i) {
        OPJ_INT32* dst = image->comps[i].data;
        for (size_t k = 0; k < count; ++k)
            dst[k] = samples[k * components + i];
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.cp_disto_alloc = 1;
    parameters.tcp_numlayers = 5;
    const float ratios[5] = {16 * rate, 8 * rate, 4 * rate, 2 * rate, rate};
    for (int k = 0; k < 5; ++k)
        parameters.tcp_rates[k] = ratios[k];
    parameters.irreversible = 1;
    parameters.tcp_mct = components == 3 ? 1 : 0;
    // Each wavelet decomposition halves the image, and the smallest resolution must
    // keep at least one sample on each side: n resolutions need 2^(n-1) samples on the
    // shorter side. A small layer gets as many as it allows (at least the full one,
    // no decomposition) instead of OpenJPEG's default of 6.
    const int shorter = std::min(width, height);
    int resolutions = 1;
    while (resolutions < parameters.numresolution && (shorter >> resolutions) > 0)
        ++resolutions;
    parameters.numresolution = resolutions;
    char noComment[] = "";
    parameters.cp_comment = noComment;

    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
        opj_create_compress(OPJ_CODEC_JP2), opj_destroy_codec);
    if (!codec) return 2;
    opj_set_info_handler(codec.get(), quietMessage, nullptr);
    opj_set_warning_handler(codec.get(), quietMessage, nullptr);
    opj_set_error_handler(codec.get(), errorMessage, nullptr);
    if (!opj_setup_encoder(codec.get(), &parameters, image.get())) return 2;

    MemoryStream memory;
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create(1 << 20, OPJ_FALSE), opj_stream_destroy);
    if (!stream) return 2;
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_write_function(stream.get(), memoryWrite);
    opj_stream_set_skip_function(stream.get(), memorySkip);
    opj_stream_set_seek_function(stream.get(), memorySeek);
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get())
        || !opj_end_compress(codec.get(), stream.get()))
        return 2;
    stream.reset();
    if (memory.bytes.empty()) return 2;
    out.swap(memory.bytes);
    return 1;
}

std::wstring GetTempFileNm(const std::wstring&)
{
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tmp_XXXXXX.tmp";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), 4);
    if (fd < 0) return std::wstring();
    close(fd);
    return UtfConverter::WideText(buffer.data());
}
