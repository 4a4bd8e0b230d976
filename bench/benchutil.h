#pragma once

#include <malloc.h>
#include <sqlite3.h>
#include <time.h>

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

// Now on the machine's monotonic clock, the same in every process.
inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Our work and the baseline, run turn about so that a change in the machine's load falls on
// both alike; the medians of each.
// `between` runs untimed after our turn, and `after` after the baseline's, to put things back
// as they were.
inline std::pair<double, double> compare(int runs, const std::function<void()> &ours, const std::function<void()> &baseline,
                                         const std::function<void()> &between = {}, const std::function<void()> &after = {})
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        ours();
        a.push_back(double(t.nsecsElapsed()) / 1e6);
        if (between)
            between();
        t.restart();
        baseline();
        b.push_back(double(t.nsecsElapsed()) / 1e6);
        if (after)
            after();
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// As compare(), for work that measures itself (in milliseconds).
inline std::pair<double, double> compareMeasured(int runs, const std::function<double()> &ours, const std::function<double()> &baseline)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(ours());
        b.push_back(baseline());
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

inline void report(const char *name, double ours, double baseline)
{
    std::printf("%s ours_ms=%.3f baseline_ms=%.3f ratio=%.2f\n", name, ours, baseline, baseline > 0 ? ours / baseline : 0.0);
    std::fflush(stdout);
}

// Bytes the program holds on the heap now (small blocks and mapped large ones): unlike the
// resident size, it does not hide new allocations in memory freed earlier.
inline double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// Raw SQLite, for the baselines: prepared statements and nothing else.
class Raw
{
public:
    explicit Raw(const QString &path) { sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr); }
    ~Raw() { sqlite3_close(m_db); }
    sqlite3 *db() const { return m_db; }
    // Runs a statement, stepping up to `maxRows` rows and reading every column of each.
    long long run(const char *sql, int maxRows = 1 << 30, const std::vector<QByteArray> &texts = {})
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), texts[i].constData(), int(texts[i].size()), SQLITE_STATIC);
        long long sink = 0;
        int rows = 0;
        while (rows < maxRows && sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            const int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                const unsigned char *t = sqlite3_column_text(st, c);
                sink += t ? t[0] : 0;
            }
        }
        sqlite3_finalize(st);
        return sink + rows;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace bench
