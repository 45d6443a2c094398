// wyrtool COMMAND ARGS...: reaches the operations of the library that a Lua script
// cannot (the coders on their own, the document interface's options). See --help.
#include "WyrtoolCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wyrtool {
namespace {

std::vector<Command>& registry()
{
    static std::vector<Command> commands;
    return commands;
}

const Command* find(const std::string& name)
{
    for (const Command& c : registry())
        if (name == c.name) return &c;
    return nullptr;
}

const char EXIT_STATUSES[]
    = "exit status: 0 done; 1 the operation failed (a write, a coder); 2 bad arguments, an\n"
      "input that cannot be read or used (missing, not a regular file, damaged), or a\n"
      "destination that may not be written (not a regular file, or one of the inputs).\n"
      "Outputs appear only when complete, with the umask's mode (a replaced file keeps\n"
      "its own); a failure leaves what was there before.\n";

void printUsage(FILE* to)
{
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
        [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    std::fprintf(to, "usage: wyrtool COMMAND ARGS...   (wyrtool COMMAND --help for one command)\n");
    std::fprintf(to, "commands:\n");
    for (const Command& c : sorted)
        std::fprintf(to, "  %-10s %s\n             %s\n", c.name, c.usage, c.summary);
    std::fprintf(to, "%s", EXIT_STATUSES);
}

void printHelp(const Command& c)
{
    std::printf(
        "usage: wyrtool %s %s\n  %s\n\n%s\n%s", c.name, c.usage, c.summary, c.help.c_str(), EXIT_STATUSES);
}

bool isHelp(const std::string& a)
{
    return a == "--help" || a == "-h";
}

} // namespace

void registerCommand(const Command& command)
{
    registry().push_back(command);
}

int fail(const char* name, int status, const std::string& message)
{
    std::fprintf(stderr, "wyrtool %s: %s\n", name, message.c_str());
    return status;
}

bool number(const std::string& text, int low, int high, int* out)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

} // namespace wyrtool

int main(int argc, char** argv)
{
    using namespace wyrtool;
    if (argc < 2) {
        printUsage(stderr);
        return BAD_INPUT;
    }
    std::string name = argv[1];
    if (isHelp(name)) {
        printUsage(stdout);
        return OK;
    }
    const Command* command = find(name);
    if (command == nullptr) {
        std::fprintf(stderr, "wyrtool: unknown command '%s'\n", name.c_str());
        printUsage(stderr);
        return BAD_INPUT;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (std::any_of(args.begin(), args.end(), isHelp)) {
        printHelp(*command);
        return OK;
    }
    try {
        return command->run(args);
    } catch (const std::exception& e) {
        return fail(command->name, FAILED, e.what());
    } catch (const char* text) {
        return fail(command->name, FAILED, text);
    } catch (...) {
        return fail(command->name, FAILED, "unknown exception");
    }
}
