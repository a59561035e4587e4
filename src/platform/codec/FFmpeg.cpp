/*
 * Opens FFmpeg's libraries with dlopen, fills the function table from them with dlsym, and keeps
 * the outcome for the run. functions(), loaded(), loadError() and makeDecodingBuffers() go through
 * loadedOnce(), whose first call runs load(); useLibraries() has to come before that. On failure
 * the table keeps the substitute entries set by unavailable(), so its pointers can still be
 * called.
 */
#define ZV_FFMPEG_LOADER
#include "FFmpeg.h"

#include "MediaLog.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace codec::ffmpeg {

namespace {

#define ZV_STR(x) #x
// ZV_STR is a second step so that the major is expanded before # quotes it: a major of 59 gives
// "libavutil.so.59", not the macro's name.
#define ZV_SONAME(lib, major) "lib" lib ".so." ZV_STR(major)

// In load order: each after the ones it needs. The majors are the headers', so a library of
// another ABI is never taken.
const char *const kDefaultSonames[] = {
    ZV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),   ZV_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    ZV_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), ZV_SONAME("postproc", LIBPOSTPROC_VERSION_MAJOR),
    ZV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
};

// What an entry answers after a failed load: the value of a failed call.
template <typename R, typename... A>
R unavailableCall(A...)
{
    if constexpr (!std::is_void_v<R>)
        return R{};
}

// Deduces the signature from the entry, whose type may carry FFmpeg's attributes.
template <typename R, typename... A>
void makeUnavailable(R (*&entry)(A...))
{
    entry = &unavailableCall<R, A...>;
}

std::mutex g_namesMutex;
QList<QByteArray> g_names; // empty: the default sonames

struct Loaded
{
    Functions functions = unavailable();
    QString error;
};

const Loaded &loadedOnce()
{
    // A static local is initialised once, and other threads wait meanwhile. A failure is kept as
    // well: no later call tries again.
    static const Loaded once = [] {
        QList<QByteArray> names;
        {
            // Held for the copy only, so the slow load runs without the lock.
            std::lock_guard lock(g_namesMutex);
            names = g_names;
        }
        Loaded l;
        if (auto found = load(names)) {
            l.functions = *found;
            l.functions.av_log_set_callback(forwardFfmpegLog);
        } else {
            l.error = found.error().reason;
            qCWarning(zvMediaLog).noquote() << "no media codecs:" << l.error;
        }
        return l;
    }();
    return once;
}

} // namespace

Functions unavailable()
{
    Functions f;
#define ZV_FFMPEG_UNAVAILABLE(name) makeUnavailable(f.name);
    ZV_FFMPEG_FUNCTIONS(ZV_FFMPEG_UNAVAILABLE)
#undef ZV_FFMPEG_UNAVAILABLE
    return f;
}

support::Expected<Functions> load(const QList<QByteArray> &sonames)
{
    QList<QByteArray> names = sonames;
    if (names.isEmpty())
        for (const char *name : kDefaultSonames)
            names.append(name);
    QList<void *> handles;
    // RTLD_NOW makes a function symbol that cannot be bound fail here, not at a later call.
    for (const QByteArray &name : names) {
        // Kept for the run: decoders of any thread may still be in them at exit.
        void *handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Read before dlclose(), which may replace dlerror()'s text.
            const QString why = QString::fromLocal8Bit(dlerror());
            for (void *opened : handles)
                dlclose(opened);
            return support::fail(support::kUnsupported, why);
        }
        handles.append(handle);
    }
    Functions f;
    QStringList missing;
    // Tries the libraries in load order and notes a missing name without stopping, so that the
    // failure lists them all.
    const auto find = [&](const char *name) -> void * {
        for (void *handle : handles)
            if (void *address = dlsym(handle, name))
                return address;
        missing.append(QString::fromLatin1(name));
        return nullptr;
    };
#define ZV_FFMPEG_RESOLVE(name) f.name = reinterpret_cast<decltype(f.name)>(find(#name));
    ZV_FFMPEG_FUNCTIONS(ZV_FFMPEG_RESOLVE)
#undef ZV_FFMPEG_RESOLVE
    if (!missing.isEmpty()) {
        for (void *opened : handles)
            dlclose(opened);
        return support::fail(
            support::kUnsupported,
            QStringLiteral("%1 lack %2").arg(QString::fromLatin1(names.join(", ")), missing.join(", ")));
    }
    return f;
}

void useLibraries(const QList<QByteArray> &sonames)
{
    std::lock_guard lock(g_namesMutex);
    g_names = sonames;
}

support::Expected<void> makeDecodingBuffers(AVPacket **packet, AVFrame **frame)
{
    const Loaded &l = loadedOnce();
    // Without this check the null from av_packet_alloc's substitute would be reported as running
    // out of memory.
    if (!l.error.isEmpty())
        return support::fail(support::kUnsupported, QStringLiteral("FFmpeg did not load: ") + l.error);
    // Only what is still null is made, so a reopen, or a call after a partial failure, keeps what
    // exists.
    if (!*packet)
        *packet = l.functions.av_packet_alloc();
    if (!*frame)
        *frame = l.functions.av_frame_alloc();
    if (!*packet || !*frame)
        return support::fail(support::kOverLimit, QStringLiteral("out of memory"));
    return {};
}

const Functions &functions() { return loadedOnce().functions; }

bool loaded() { return loadedOnce().error.isEmpty(); }

QString loadError() { return loadedOnce().error; }

} // namespace codec::ffmpeg
