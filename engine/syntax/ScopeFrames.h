#pragma once

#include <QHash>
#include <QString>

#include <vector>

// The names bound by the scopes open along a pre-order walk, innermost last.
// Each name keeps a stack of its bindings, pushed when a scope opens and
// popped when the walk leaves it, so a look-up costs one hash probe however
// deep the scopes nest.
template <typename Binding>
class ScopeFrames {
public:
    // The scopes open at a node whose parent saw `depth` of them: those
    // opened deeper are left.
    void leaveTo(int depth)
    {
        while (int(m_frames.size()) > depth) {
            for (const QString& name : m_frames.back()) {
                auto found = m_bindings.find(name);
                if (found == m_bindings.end())
                    continue;
                found->pop_back();
                if (found->empty())
                    m_bindings.erase(found);
            }
            m_frames.pop_back();
        }
    }
    void open() { m_frames.emplace_back(); }
    int depth() const { return int(m_frames.size()); }
    // Binds `name` in the innermost open scope; nothing when none is open.
    void bind(const QString& name, const Binding& binding)
    {
        if (name.isEmpty() || m_frames.empty())
            return;
        m_bindings[name].push_back(binding);
        m_frames.back().push_back(name);
    }
    // The innermost binding of `name`, or null when no open scope binds it.
    const Binding* innermost(const QString& name) const
    {
        const auto found = m_bindings.constFind(name);
        if (found == m_bindings.constEnd() || found->empty())
            return nullptr;
        return &found->back();
    }
    // The innermost binding of `name` that `accept` takes, or null.
    template <typename Accept>
    const Binding* innermostWhere(const QString& name, Accept accept) const
    {
        const auto found = m_bindings.constFind(name);
        if (found == m_bindings.constEnd())
            return nullptr;
        for (auto it = found->rbegin(); it != found->rend(); ++it) {
            if (accept(*it))
                return &*it;
        }
        return nullptr;
    }

private:
    // Per open scope, the names it bound (popped when it closes).
    std::vector<std::vector<QString>> m_frames;
    QHash<QString, std::vector<Binding>> m_bindings;
};
