#pragma once

#include <memory>

namespace skeinwell {

// The weak owner token of a GUI-thread object (the model): a result posted
// from a worker checks it on the GUI thread, beside the generation it
// carries, before it touches its owner. The owner and every check live on
// the GUI thread, so a token seen alive stays alive for the closure's run.
class Liveness {
public:
    class Token {
    public:
        Token() = default;
        bool isAlive() const { return !m_owner.expired(); }

    private:
        friend class Liveness;
        explicit Token(std::weak_ptr<const int> owner) : m_owner(std::move(owner)) {}
        std::weak_ptr<const int> m_owner;
    };

    Liveness() = default;
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    Token token() const { return Token(m_owner); }

private:
    std::shared_ptr<const int> m_owner = std::make_shared<const int>(0);
};

} // namespace skeinwell
