// wyrtool: the stand-in for a host that links the library directly. Each command lives
// in a file of its own and registers itself here at load time, so adding a command
// touches nothing but its own file.
#pragma once

#include <string>
#include <vector>

namespace wyrtool {

// Exit statuses: 0 success; 1 the operation itself failed (a write, a coder); 2 bad
// arguments, an input that cannot be read or used, or a destination that may not be
// written.
enum Status { OK = 0, FAILED = 1, BAD_INPUT = 2 };

struct Command {
    const char* name;
    const char* usage;   // the argument list
    const char* summary; // one line: what the command does
    std::string help;    // what each argument and option means, shown by COMMAND --help
    // args holds what follows the command's name.
    int (*run)(const std::vector<std::string>& args);
};

// Adds a command; called by the static Registrar of each command file.
void registerCommand(const Command& command);

struct Registrar {
    explicit Registrar(const Command& command) { registerCommand(command); }
};

// Writes "wyrtool NAME: " and the message as one line to standard error, then returns
// status, so that a command can `return fail(...)`.
int fail(const char* name, int status, const std::string& message);

// A decimal integer from low to high (the whole text), into *out; false for anything
// else.
bool number(const std::string& text, int low, int high, int* out);

} // namespace wyrtool
