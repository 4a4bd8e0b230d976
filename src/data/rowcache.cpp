/*
 * Two bounded caches for a recordset's result: row positions and keys mapped both ways, and row
 * values by key. Callers reserve before remembering. A reservation that would pass the limit drops
 * the whole map rather than trimming it, so a later lookup returns nullopt or nullptr and the row
 * is read again.
 */
#include "data/rowcache.h"

namespace tavro {

std::optional<qint64> RowCache::keyAt(int index) const
{
    const auto it = m_keyAt.constFind(index);
    if (it == m_keyAt.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<int> RowCache::indexOf(qint64 key) const
{
    const auto it = m_indexOf.constFind(key);
    if (it == m_indexOf.constEnd())
        return std::nullopt;
    return *it;
}

void RowCache::reserveKeys(int count)
{
    if (m_keyAt.size() + count > m_keyLimit)
        forgetKeys();
}

void RowCache::rememberKey(int index, qint64 key)
{
    const auto old = m_keyAt.constFind(index);
    // A position that now holds a different key drops the old key's reverse entry, so indexOf
    // never answers with a position the key has left.
    if (old != m_keyAt.constEnd() && *old != key)
        m_indexOf.remove(*old);
    m_keyAt.insert(index, key);
    m_indexOf.insert(key, index);
}

void RowCache::forgetKeys()
{
    m_keyAt.clear();
    m_indexOf.clear();
}

const QVector<QVariant> *RowCache::row(qint64 key) const
{
    const auto it = m_rows.constFind(key);
    return it == m_rows.constEnd() ? nullptr : &*it;
}

void RowCache::reserveRows(int count)
{
    if (m_rows.size() + count > m_rowLimit)
        m_rows.clear();
}

void RowCache::rememberRow(qint64 key, QVector<QVariant> values)
{
    m_rows.insert(key, std::move(values));
}

} // namespace tavro
