#include "Command.h"

#include "log/LogState.h"

#include <cxxabi.h>
#include <cstdlib>

Command::~Command() = default;

void Command::refuse(const Event &event, const char *expected)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(expected, nullptr, nullptr, &status);
    qCWarning(zvStateLog).noquote() << "event" << event.type << "is no" << (readable ? readable : expected)
                                    << "- not handled";
    std::free(readable);
}
