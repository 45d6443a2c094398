#include "Enhancements/JPEG/JpegMemory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

// Bytes the coded file grows by at first; the buffer doubles from there.
const size_t FIRST_OUTPUT_BLOCK = 65536;
// Rows handed to libjpeg at once while decoding.
const int ROWS_AT_ONCE = 16;

// The error handling of one libjpeg object, found from the object's client_data.
struct JpegRun {
    explicit JpegRun(JpegMessages m) : messages(m) {}

    jpeg_error_mgr manager;
    std::jmp_buf recovery;
    JpegMessages messages;
    void (*standardEmit)(j_common_ptr, int) = nullptr;
    char message[JMSG_LENGTH_MAX] = {0};
    std::string failure;
    // The encoder's output, while it codes.
    std::string* output = nullptr;
    jpeg_destination_mgr destination;
    bool outOfMemory = false;
};

JpegRun& runOf(j_common_ptr cinfo)
{
    return *static_cast<JpegRun*>(cinfo->client_data);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    JpegRun& run = runOf(cinfo);
    if (level < 0 && run.messages.warningsFail) my_error_exit(cinfo);
    if (run.messages.toStandardError)
        run.standardEmit(cinfo, level);
    else if (level < 0)
        ++cinfo->err->num_warnings;
}

// Installs the run's error manager on a libjpeg object not yet created.
template <typename Info>
void attach(Info& cinfo, JpegRun& run)
{
    cinfo.err = jpeg_std_error(&run.manager);
    run.standardEmit = run.manager.emit_message;
    run.manager.error_exit = my_error_exit;
    run.manager.emit_message = emitMessage;
    cinfo.client_data = &run;
}

// The encoder's destination: the coded bytes go straight into the run's output,
// which grows as libjpeg fills it.
void initDestination(j_compress_ptr cinfo)
{
    JpegRun& run = runOf(reinterpret_cast<j_common_ptr>(cinfo));
    try {
        run.output->resize(FIRST_OUTPUT_BLOCK);
    } catch (...) {
        run.outOfMemory = true;
    }
    if (run.outOfMemory) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    run.destination.next_output_byte = reinterpret_cast<JOCTET*>(&(*run.output)[0]);
    run.destination.free_in_buffer = run.output->size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    // libjpeg calls this when the buffer is full: all of it holds coded bytes.
    JpegRun& run = runOf(reinterpret_cast<j_common_ptr>(cinfo));
    const size_t used = run.output->size();
    try {
        run.output->resize(2 * used);
    } catch (...) {
        run.outOfMemory = true;
    }
    if (run.outOfMemory) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    run.destination.next_output_byte = reinterpret_cast<JOCTET*>(&(*run.output)[used]);
    run.destination.free_in_buffer = run.output->size() - used;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JpegRun& run = runOf(reinterpret_cast<j_common_ptr>(cinfo));
    run.output->resize(run.output->size() - run.destination.free_in_buffer);
}

} // namespace

[[noreturn]] void my_error_exit(jpeg_common_struct* cinfo)
{
    JpegRun& run = runOf(cinfo);
    (*cinfo->err->format_message)(cinfo, run.message);
    run.failure = run.message;
    if (run.messages.toStandardError) (*cinfo->err->output_message)(cinfo);
    std::longjmp(run.recovery, 1);
}

// ---- decoding ----

struct JpegDecoder::State {
    explicit State(JpegMessages m) : run(m) {}

    JpegRun run;
    jpeg_decompress_struct cinfo;
    bool created = false;
    bool headerRead = false;
    int outputComponents = 0;
    const unsigned char* data = nullptr;
    size_t size = 0;
};

JpegDecoder::JpegDecoder(const unsigned char* data, size_t size, JpegMessages messages)
    : state(new State(messages))
{
    state->data = data;
    state->size = size;
    attach(state->cinfo, state->run);
}

JpegDecoder::~JpegDecoder()
{
    if (state->created) jpeg_destroy_decompress(&state->cinfo);
}

const std::string& JpegDecoder::failure() const
{
    return state->run.failure;
}

int JpegDecoder::outputComponents() const
{
    return state->outputComponents;
}

// Between setjmp and the calls into libjpeg no object with a destructor is made: a
// libjpeg error comes back by longjmp.
bool JpegDecoder::readHeader(JpegHeader& header)
{
    State& s = *state;
    if (setjmp(s.run.recovery)) return false;
    if (!s.created) {
        jpeg_create_decompress(&s.cinfo);
        s.created = true;
    }
    jpeg_mem_src(&s.cinfo, s.data, static_cast<unsigned long>(s.size));
    jpeg_read_header(&s.cinfo, TRUE);
    header.width = static_cast<int>(s.cinfo.image_width);
    header.height = static_cast<int>(s.cinfo.image_height);
    header.components = s.cinfo.num_components;
    // The decoder's default output space after the header: one component is gray,
    // three (YCbCr or RGB) are RGB, four (CMYK or YCCK) are CMYK. Any other count
    // (two components, say) is no colour space a PDF image can name.
    if (s.cinfo.out_color_space == JCS_GRAYSCALE && s.cinfo.num_components == 1)
        header.colourSpace = 1;
    else if (s.cinfo.out_color_space == JCS_CMYK && s.cinfo.num_components == 4)
        header.colourSpace = 4;
    else if (s.cinfo.out_color_space == JCS_RGB && s.cinfo.num_components == 3)
        header.colourSpace = 3;
    else
        header.colourSpace = 0;
    header.adobe = s.cinfo.saw_Adobe_marker != 0;
    header.densityUnit = s.cinfo.density_unit;
    header.xDensity = s.cinfo.X_density;
    header.yDensity = s.cinfo.Y_density;
    s.outputComponents = s.cinfo.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
    s.headerRead = true;
    return true;
}

bool JpegDecoder::decode(unsigned char* pixels)
{
    State& s = *state;
    if (!s.headerRead) return false;
    if (setjmp(s.run.recovery)) return false;
    s.cinfo.out_color_space = s.outputComponents == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&s.cinfo);
    if (s.cinfo.output_width != s.cinfo.image_width || s.cinfo.output_height != s.cinfo.image_height
        || s.cinfo.output_components != s.outputComponents) {
        s.run.failure = "the decoder's output is not the image's size and colour";
        jpeg_abort_decompress(&s.cinfo);
        return false;
    }
    const size_t rowSize = static_cast<size_t>(s.cinfo.output_width) * s.cinfo.output_components;
    JSAMPROW rows[ROWS_AT_ONCE];
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const JDIMENSION first = s.cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(ROWS_AT_ONCE, s.cinfo.output_height - first);
        for (JDIMENSION r = 0; r < count; ++r)
            rows[r] = pixels + (first + r) * rowSize;
        jpeg_read_scanlines(&s.cinfo, rows, count);
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

// ---- encoding ----

namespace {

// The libjpeg side of encodeJpeg. Kept free of objects with destructors: a libjpeg
// error comes back here by longjmp.
bool compress(JpegRun& run, jpeg_compress_struct& cinfo, const unsigned char* samples, int width, int height,
    int components, int quality)
{
    if (setjmp(run.recovery)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    run.destination.init_destination = initDestination;
    run.destination.empty_output_buffer = emptyOutputBuffer;
    run.destination.term_destination = termDestination;
    cinfo.dest = &run.destination;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowSize = static_cast<size_t>(width) * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples + cinfo.next_scanline * rowSize);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool encodeJpeg(const unsigned char* samples, int width, int height, int components, int quality,
    std::string& out, std::string* failure, JpegMessages messages)
{
    if (components != 1 && components != 3) {
        if (failure != nullptr) *failure = "a JPEG layer has 1 or 3 components";
        return false;
    }
    std::unique_ptr<JpegRun> run;
    try {
        run.reset(new JpegRun(messages));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::string coded;
    run->output = &coded;
    jpeg_compress_struct cinfo;
    attach(cinfo, *run);
    const bool ok = compress(*run, cinfo, samples, width, height, components, quality);
    if (!ok) {
        if (failure != nullptr) *failure = run->failure;
        return false;
    }
    out.swap(coded);
    return true;
}
