#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace skeinwell {

template <class Signature>
class UniqueFunction;

// A move-only callable: closures handed to executors and queues may own
// values that cannot be copied (a promise, a unique_ptr), which
// std::function refuses, and C++20 has no std::move_only_function.
template <class R, class... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() = default;
    UniqueFunction(std::nullptr_t) {}

    template <class F>
    requires(
        !std::is_same_v<std::remove_cvref_t<F>, UniqueFunction> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
        UniqueFunction(F&& function)
        : m_callable(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(function)))
    {
    }

    UniqueFunction(UniqueFunction&&) noexcept = default;
    UniqueFunction& operator=(UniqueFunction&&) noexcept = default;

    R operator()(Args... args) { return m_callable->call(std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return m_callable != nullptr; }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual R call(Args... args) = 0;
    };

    template <class F>
    struct Holder final : Callable {
        template <class G>
        explicit Holder(G&& function) : function(std::forward<G>(function))
        {
        }
        R call(Args... args) override { return std::invoke(function, std::forward<Args>(args)...); }
        F function;
    };

    std::unique_ptr<Callable> m_callable;
};

} // namespace skeinwell
