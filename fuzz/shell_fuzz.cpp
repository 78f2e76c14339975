// libFuzzer harness for the shell server's exchange: any text sent as a
// command comes back as a reply or a reported failure, never a crash, a
// hang or a reply mixed up with the next one. The server is the echoing
// stand-in of sandbox.h, so the text runs nowhere; it answers with the
// frame it was sent, which holds the command, so the reply must too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/opts.h"
#include "run/tembrel.h"
#include "sandbox.h"
#include "shell/tbShell.h"

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    trace_fp = fopen("/dev/null", "w");
    tembrelOptions.ox_state.assign(TEMBREL_OPT_COUNT, cx_opt_state_t{});
    fuzz_sandbox::enter({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A NUL ends the command text as it would any C string handed over.
    std::string cmd(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    processing_state = PROC_STATE_EMITTING;
    try {
        char *reply = shell_cmd(cmd.c_str());
        if (reply != nullptr) {
            // The stand-in echoes line by line; a command that spells the
            // marker request itself may end the reply early.
            if (cmd.find("printf") == std::string::npos && cmd.find('\r') == std::string::npos &&
                cmd.find('\\') == std::string::npos) {
                size_t first_line = cmd.find('\n');
                std::string head = cmd.substr(0, first_line);
                check(std::strstr(reply, head.c_str()) != nullptr);
            }
            std::free(reply);
        }
    } catch (const tb_fatal_error &) {
    }
    return 0;
}
