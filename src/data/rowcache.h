#pragma once

#include <QHash>
#include <QVariant>
#include <QVector>
#include <optional>

namespace tavro {

// What a recordset has read of its result: the row keys by position and the rows by key.
// Both are bounded, so walking through a million rows holds no more than a window's worth;
// what was let go is read again when asked for.
class RowCache
{
public:
    static constexpr int kKeyLimit = 1 << 16;
    static constexpr int kRowLimit = 6000;

    explicit RowCache(int keyLimit = kKeyLimit, int rowLimit = kRowLimit) : m_keyLimit(keyLimit), m_rowLimit(rowLimit) {}

    std::optional<qint64> keyAt(int index) const;
    std::optional<int> indexOf(qint64 key) const;
    // Makes room for `count` more keys (all known keys go when there is not enough) before
    // they are remembered.
    void reserveKeys(int count);
    void rememberKey(int index, qint64 key);
    void forgetKeys();

    const QVector<QVariant> *row(qint64 key) const;
    bool hasRow(qint64 key) const { return m_rows.contains(key); }
    void reserveRows(int count);
    void rememberRow(qint64 key, QVector<QVariant> values);
    void forgetRow(qint64 key) { m_rows.remove(key); }
    void forgetRows() { m_rows.clear(); }

    int keyCount() const { return int(m_keyAt.size()); }
    int rowCount() const { return int(m_rows.size()); }

private:
    int m_keyLimit;
    int m_rowLimit;
    QHash<int, qint64> m_keyAt;
    QHash<qint64, int> m_indexOf;
    QHash<qint64, QVector<QVariant>> m_rows;
};

} // namespace tavro
