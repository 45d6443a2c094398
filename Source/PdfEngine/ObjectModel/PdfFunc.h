// PDF function objects (ISO 32000-1, 7.10): sampled (type 0), exponential
// interpolation (type 2), stitching (type 3) and PostScript calculator (type 4)
// functions, registered with the document as indirect objects when they are
// first referred to.
#pragma once

#include <memory>
#include <string>
#include <vector>

class PdfDocumentContext;
class PdfEngineRef;
class PdfFrame;

class PdfFunc {
public:
    explicit PdfFunc(PdfDocumentContext* engine);
    // Frees the dictionary while the document does not own it yet, and drops the
    // function's own hold on its reference.
    ~PdfFunc();
    PdfFunc(const PdfFunc&) = delete;
    PdfFunc& operator=(const PdfFunc&) = delete;

    // Each factory returns a new function that the caller owns.
    //
    // Sampled function; data is the sample table, which must hold at least the
    // product of size, times the outputs (range / 2), times bitsPerSample bits.
    // /Order is written when order is not 1, /Encode and /Decode when not empty.
    static PdfFunc* type0(PdfDocumentContext* engine, const std::vector<float>& domain,
        const std::vector<float>& range, const std::vector<int>& size, int bitsPerSample, int order,
        const std::vector<float>& encode, const std::vector<float>& decode, const std::string& data);
    // Exponential interpolation; /Range, /C0 and /C1 only when not empty.
    static PdfFunc* type2(PdfDocumentContext* engine, const std::vector<float>& domain,
        const std::vector<float>& range, const std::vector<float>& c0, const std::vector<float>& c1, float n);
    // Stitching over functions, in order: /Functions refers to each of them
    // (registering those not registered yet); they stay the caller's.
    static PdfFunc* type3(PdfDocumentContext* engine, const std::vector<float>& domain,
        const std::vector<float>& range, const std::vector<PdfFunc*>& functions,
        const std::vector<float>& bounds, const std::vector<float>& encode);
    // PostScript calculator function. code is written as one procedure of the
    // calculator language (ISO 32000-1, 7.10.5): braces are added around a program
    // that lacks them, comments dropped and numbers written as integers or in
    // fixed-point text. Unbalanced braces, a word that is no operator of the
    // language, and a number out of range are refused.
    static PdfFunc* type4(PdfDocumentContext* engine, const std::vector<float>& domain,
        const std::vector<float>& range, const std::string& code);

    // The function's indirect reference. The first call registers the dictionary
    // with the document. Every call returns the same reference object and gives the
    // caller one hold on it: put it into a dictionary or array (which releases it
    // with itself) or release it with PdfElem::release.
    PdfEngineRef* getReference();

private:
    // A new function holding dict (owned by it from now on), which gets
    // /FunctionType type and /Domain.
    static std::unique_ptr<PdfFunc> make(
        PdfDocumentContext* engine, PdfFrame* dict, int type, const std::vector<float>& domain);

    PdfDocumentContext* engine;
    PdfEngineRef* reference = nullptr; // null until registered
    PdfFrame* dictionary = nullptr;    // ours until registered, then the document's
};
