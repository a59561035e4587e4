#pragma once

// How the platform layers say "failed, and why": an operation that can fail returns an
// Expected, holding either its value or a Failure. It reads as C++23's std::expected
// (has_value(), *, ->, value(), error()), so that it can become that type later.
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace support {

// Why an operation failed. `kind` is a fixed text naming the kind of failure, for telling each
// kind once or branching on it; `reason` says what failed, with its context. A layer whose
// callers need more context (an offset, a status) derives its own failure from this one.
struct Failure
{
    const char *kind = "";
    QString reason;
};

// Kinds that more than one layer meets.
inline constexpr const char kMalformed[] = "malformed";     // not in the form it claims
inline constexpr const char kTruncated[] = "truncated";     // runs past the end of the bytes
inline constexpr const char kOverLimit[] = "over a limit";  // deeper or larger than read
inline constexpr const char kUnsupported[] = "unsupported"; // well formed, not handled here

template <typename T, typename E = Failure>
class [[nodiscard]] Expected
{
    static_assert(!std::is_same_v<std::remove_cv_t<T>, E>, "a value and its failure must differ");

public:
    Expected(const T &value)
        : m_state(std::in_place_index<0>, value)
    {}
    Expected(T &&value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    Expected(const E &failure)
        : m_state(std::in_place_index<1>, failure)
    {}
    Expected(E &&failure)
        : m_state(std::in_place_index<1>, std::move(failure))
    {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only with a value: check first.
    T &value() & { return *std::get_if<0>(&m_state); }
    const T &value() const & { return *std::get_if<0>(&m_state); }
    T &&value() && { return std::move(*std::get_if<0>(&m_state)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T value_or(T other) const & { return has_value() ? value() : std::move(other); }
    // Holds that value (a failure equals no value).
    friend bool operator==(const Expected &e, const T &v) { return e.has_value() && e.value() == v; }

    // Only without a value.
    const E &error() const & { return *std::get_if<1>(&m_state); }
    E &&error() && { return std::move(*std::get_if<1>(&m_state)); }

private:
    std::variant<T, E> m_state;
};

// An operation that gives nothing but can fail.
template <typename E>
class [[nodiscard]] Expected<void, E>
{
public:
    Expected() = default;
    Expected(const E &failure)
        : m_failure(failure)
    {}
    Expected(E &&failure)
        : m_failure(std::move(failure))
    {}

    bool has_value() const { return !m_failure; }
    explicit operator bool() const { return has_value(); }
    const E &error() const & { return *m_failure; }

private:
    std::optional<E> m_failure;
};

inline Failure fail(const char *kind, QString reason) { return Failure{kind, std::move(reason)}; }

} // namespace support
