#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tavro {

// A file written whole or not at all. What is written goes to a hidden file beside the target;
// commit() checks that every byte reached the disk (each write, the flush, the sync and the
// file's size on disk), then renames it over the target. Any failure throws a Failure that
// says so and leaves the file that was there before as it was. Never trusts a write that was
// not checked: a full disk has been seen to report a write as done.
class WholeFile
{
public:
    explicit WholeFile(const QString &path);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // The device to write to (open once the WholeFile is made).
    QIODevice *device() { return &m_file; }
    void commit();

private:
    [[noreturn]] void fail(const QString &why);

    QString m_path;
    QString m_temporary;
    QFile m_file;
    bool m_done = false;
};

// Writes `bytes` as the whole of the file at `path` (see WholeFile).
void writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace tavro
