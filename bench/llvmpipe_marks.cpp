// Shader compilations of Mesa's llvmpipe on the start-up timeline: preloaded into the probes
// (LD_PRELOAD=.../libbench_llvmpipe_marks.so with ZV_STARTUP_MARKS=1), it puts one line per
// LLVM module llvmpipe builds (a fragment, vertex or set-up shader variant) beside the probe's
// marks: its name, the ms from building its code to its machine code, and whether the
// optimisation passes ran (compiled) or Mesa's shader cache had it (cached). llvmpipe's own
// LP_DEBUG only works in debug builds of Mesa; this reads the LLVM C calls any build makes.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double msSinceExec()
{
    static const long long t0 = [] {
        const char *v = std::getenv("ZV_STARTUP_MARKS");
        return v ? std::atoll(v) : 0LL;
    }();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double((long long)ts.tv_sec * 1000000000 + ts.tv_nsec - t0) / 1e6;
}

// llvmpipe builds and compiles one module at a time on the thread that draws.
thread_local char t_module[64];
thread_local double t_started = -1;
thread_local bool t_passes = false;

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

void *LLVMModuleCreateWithNameInContext(const char *name, void *context)
{
    static const auto real = next<void *(*)(const char *, void *)>("LLVMModuleCreateWithNameInContext");
    std::snprintf(t_module, sizeof t_module, "%s", name);
    t_started = msSinceExec();
    t_passes = false;
    return real(name, context);
}

int LLVMRunPasses(void *module, const char *passes, void *machine, void *options)
{
    static const auto real = next<int (*)(void *, const char *, void *, void *)>("LLVMRunPasses");
    t_passes = true;
    return real(module, passes, machine, options);
}

// The first function looked up in a module is where MCJIT makes its machine code.
void *LLVMGetPointerToGlobal(void *engine, void *global)
{
    static const auto real = next<void *(*)(void *, void *)>("LLVMGetPointerToGlobal");
    void *code = real(engine, global);
    if (t_started >= 0 && std::getenv("ZV_STARTUP_MARKS")) {
        const double now = msSinceExec();
        std::fprintf(stderr, "%8.2f ms  llvmpipe %s %s in %.1f ms\n", now, t_module,
                     t_passes ? "compiled" : "cached", now - t_started);
        t_started = -1;
    }
    return code;
}
}
