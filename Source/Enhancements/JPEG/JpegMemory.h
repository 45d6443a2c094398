// JPEG in memory through libjpeg: the header and the samples of a JPEG file held in
// bytes (JpegDecoder), and samples coded as a baseline JPEG into bytes (encodeJpeg).
//
// Every libjpeg object of the library handles its errors here, one way: the error
// exit (my_error_exit) keeps libjpeg's message, writes it to standard error when the
// caller asks for that, and returns to the step of ours that called libjpeg, which
// then fails. libjpeg's own exit would end the process, and a C++ exception cannot
// pass through its C frames. The way back is found through the object's client_data,
// never from the layout of the error manager.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct jpeg_common_struct;

// What a libjpeg run does with its messages.
struct JpegMessages {
    // A warning fails the step as an error does. libjpeg answers a truncated or
    // corrupt stream with a warning and grey rows, which would make a page that looks
    // decoded but is not the scan.
    bool warningsFail = false;
    // libjpeg's messages go to standard error as its standard error manager writes
    // them (an error, and the first warning of a run); otherwise they are only kept.
    bool toStandardError = true;
};

// What the header of a JPEG file says.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0; // in the file
    // The decoder's default output after the header: 1 gray (one component), 3 RGB
    // (three: YCbCr or RGB), 4 CMYK (four: CMYK or YCCK); 0 for anything else.
    int colourSpace = 0;
    bool adobe = false;  // an Adobe APP14 marker was seen
    int densityUnit = 0; // JFIF: 0 aspect ratio only, 1 dots per inch, 2 dots per cm
    int xDensity = 0;
    int yDensity = 0;
};

// One decoding of the JPEG file held in size bytes at data; the bytes are not copied
// and must outlive the decoder.
class JpegDecoder {
public:
    JpegDecoder(const unsigned char* data, size_t size, JpegMessages messages = JpegMessages());
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header into header; false when libjpeg refused it.
    bool readHeader(JpegHeader& header);
    // After readHeader: the samples per pixel decode gives, 1 for a grayscale file and
    // 3 (RGB, converted by the decoder) for every other.
    int outputComponents() const;
    // After readHeader: decodes the whole image into pixels, width x height x
    // outputComponents() bytes, interleaved, rows from the top. False when libjpeg
    // failed (the rows not decoded by then are left as they were).
    bool decode(unsigned char* pixels);
    // libjpeg's message of the step that failed; "" when none did.
    const std::string& failure() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

// Codes samples (components 1, gray, or 3, RGB; interleaved, rows from the top) as a
// baseline JPEG with all its tables at libjpeg's quality scale (1 to 100) and replaces
// out with the file's bytes. False, out unchanged, when libjpeg refused (an empty
// image, say) or memory ran out; failure, when given, receives libjpeg's message.
bool encodeJpeg(const unsigned char* samples, int width, int height, int components, int quality,
    std::string& out, std::string* failure = nullptr, JpegMessages messages = JpegMessages());

// The error exit of every libjpeg object made here (the parameter is libjpeg's
// j_common_ptr): keeps the message, writes it to standard error when asked, and jumps
// back to the recovery point of the step that called libjpeg; it never returns.
[[noreturn]] void my_error_exit(jpeg_common_struct* cinfo);
