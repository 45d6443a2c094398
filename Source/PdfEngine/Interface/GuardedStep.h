// How the document interface turns what a step throws into its result code, in one
// place for every operation of FolioDeskPdfEngine and KymPdfEngine.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

namespace interface_steps {

// The text of a standard exception goes to standard error as it is.
inline void reportStandard(const std::exception& e)
{
    std::fputs(e.what(), stderr);
    std::fflush(stderr);
}

const char* const UNKNOWN_FAILURE = "unknown exception";

// The result codes of what a step may throw.
struct FailureCodes {
    int standard; // a standard exception
    int cString;  // a C string
    int other;    // anything else
};

// Runs a step: its own result, or the code of what it threw. failure receives the
// text of what was caught.
template <typename Step>
int guardedStep(Step step, FailureCodes codes, std::string& failure)
{
    failure.clear();
    try {
        return step();
    } catch (const std::exception& e) {
        reportStandard(e);
        failure = e.what();
        return codes.standard;
    } catch (const char* message) {
        failure = message != nullptr ? message : UNKNOWN_FAILURE;
        return codes.cString;
    } catch (const std::string& message) {
        // A C-string failure whose text names its subject (a path, a reason).
        failure = message;
        return codes.cString;
    } catch (...) {
        failure = UNKNOWN_FAILURE;
        return codes.other;
    }
}

// A document step: 3 (standard exception), 4 (C string), otherCode (anything else).
template <typename Step>
int documentStep(Step step, int otherCode, std::string& failure)
{
    return guardedStep(step, FailureCodes{3, 4, otherCode}, failure);
}

// A setting: 2 (standard exception or C string), 1 (anything else).
template <typename Step>
int settingStep(Step step, std::string& failure)
{
    return guardedStep(step, FailureCodes{2, 2, 1}, failure);
}

} // namespace interface_steps
