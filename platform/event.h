// Events that widgets raise and game code listens to: a button's click, a slider's new value, the
// end of editing of a text field, a colour picked.
//
//   std::uint64_t id = button.onClick.addListener([this] { Resume(); });
//   button.onClick.removeListener(id);
//
// Listeners run in the order they were added. A listener may add or remove listeners (itself
// included) while the event runs: the run covers the listeners present when it began, less those
// removed meanwhile. An exception escaping a listener is logged (tag "UI", once per listener, so a
// listener that fails on every drag step does not flood the log) and the next listener still runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/log.h"

namespace engine {

template <class... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Returns the id that removes it again; ids start at 1, so 0 can mean "none".
    std::uint64_t addListener(Listener fn) {
        auto e = std::make_unique<Entry>();
        e->id = ++m_nextId;
        e->fn = std::move(fn);
        m_entries.push_back(std::move(e));
        return m_entries.back()->id;
    }

    // False when no listener has that id (already removed, or never added here).
    bool removeListener(std::uint64_t id) {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            Entry& e = *m_entries[i];
            if (e.id != id || e.removed) continue;
            drop(i);
            return true;
        }
        return false;
    }

    void removeAllListeners() {
        for (std::size_t i = m_entries.size(); i-- > 0;)
            if (!m_entries[i]->removed) drop(i);
    }

    std::size_t listenerCount() const { return m_entries.size() - m_removedCount; }

    void invoke(Args... args) {
        // Entries live on the heap, so one added by a running listener never moves the running one;
        // removed entries stay in place, marked, until the outermost run ends.
        const std::size_t n = m_entries.size();
        ++m_depth;
        for (std::size_t i = 0; i < n; ++i) {
            Entry* e = m_entries[i].get();
            if (e->removed) continue;
            try {
                e->fn(args...);
            } catch (const std::exception& ex) {
                report(*e, ex.what());
            } catch (...) {
                report(*e, "unknown error");
            }
        }
        if (--m_depth == 0 && m_removedCount > 0) {
            std::erase_if(m_entries, [](const std::unique_ptr<Entry>& x) { return x->removed; });
            m_removedCount = 0;
        }
    }

  private:
    struct Entry {
        std::uint64_t id = 0;
        Listener fn;
        bool removed = false;
        bool reported = false;
    };

    void drop(std::size_t i) {
        if (m_depth == 0) {
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
        m_entries[i]->removed = true;
        ++m_removedCount;
    }

    static void report(Entry& e, const char* what) {
        if (e.reported) return;
        e.reported = true;
        log::errorf("UI", "an event listener (#{}) failed: {}", e.id, what);
    }

    std::vector<std::unique_ptr<Entry>> m_entries;
    std::uint64_t m_nextId = 0;
    std::size_t m_removedCount = 0;
    int m_depth = 0;
};

}  // namespace engine
