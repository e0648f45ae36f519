#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qorvel {

// Ends the running event handler quietly, typically after an input check told the user what
// is wrong. Only the guards below catch it; it must never unwind into the Qt event loop.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override;
};

[[noreturn]] void abortSilently();

// Runs `fn` now. True when it ran to its end, false when it ended in a silent abort.
template <class Fn>
bool runGuarded(Fn&& fn) {
    try {
        std::invoke(std::forward<Fn>(fn));
        return true;
    } catch (const SilentAbort&) {
        return false;
    }
}

namespace detail {

template <class Fn, class Tuple, std::size_t... I>
constexpr bool takesPrefix(std::index_sequence<I...>) {
    return std::is_invocable_v<Fn&, std::tuple_element_t<I, Tuple>...>;
}

// Calls `fn` with as many of the leading arguments as it takes (Qt handlers may ignore the
// trailing arguments of a signal).
template <std::size_t N, class Fn, class Tuple>
void invokeWithPrefix(Fn& fn, Tuple& args) {
    if constexpr (takesPrefix<Fn, Tuple>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(fn, std::get<I>(std::move(args))...);
        }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the handler cannot take these arguments");
        if constexpr (N > 0)
            invokeWithPrefix<N - 1>(fn, args);
    }
}

}  // namespace detail

// Wraps an event handler for connect(), e.g.
//   connect(button, &QPushButton::clicked, this, qorvel::guarded([this] { ButtonOKClick(); }));
// The handler gets as many of the signal's leading arguments as it takes.
template <class Fn>
auto guarded(Fn fn) {
    return [fn = std::move(fn)](auto&&... args) mutable -> void {
        auto tuple = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
        try {
            detail::invokeWithPrefix<sizeof...(args)>(fn, tuple);
        } catch (const SilentAbort&) {
        }
    };
}

// The same for a member function: guarded(this, &TKontrolF::ButtonOKClick).
template <class T, class R, class... Args>
auto guarded(T* object, R (T::*method)(Args...)) {
    return guarded([object, method](Args... args) { (object->*method)(args...); });
}

}  // namespace qorvel
