#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <optional>

namespace tavro {

// What a run keeps of work that gives the same answer every time for the same key (a statement
// read, a table's columns), shared by every window and thread. It holds at most `limit` answers
// and is emptied when full: the keys a program meets are few.
template <class Key, class Value>
class RunCache
{
public:
    explicit RunCache(qsizetype limit) : m_limit(limit) {}

    std::optional<Value> find(const Key &key) const
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_answers.constFind(key);
        if (found == m_answers.constEnd())
            return std::nullopt;
        return *found;
    }
    void keep(const Key &key, const Value &value)
    {
        QMutexLocker lock(&m_mutex);
        if (m_answers.size() >= m_limit)
            m_answers.clear();
        m_answers.insert(key, value);
    }

private:
    mutable QMutex m_mutex;
    QHash<Key, Value> m_answers;
    qsizetype m_limit;
};

} // namespace tavro
