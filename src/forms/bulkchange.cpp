/*
 * Wraps one bulk change of the catalogue. The constructor asks BulkUndo to keep a copy of the
 * catalogue; if that fails, it asks the user whether to go on without undo. Going on, either way,
 * opens a bulk entry in History. progress feeds both the undo copy and the count that the
 * destructor writes when it finishes the copy and closes the history entry.
 */
#include "forms/bulkchange.h"

#include "base/appvalues.h"
#include "base/widgets/prompts.h"
#include "data/bulkundo.h"
#include "data/connection.h"
#include "data/history.h"

namespace tavro {

BulkChange::BulkChange(AppValues &values, QWidget *parent, Connection &catalogue, const QString &name)
    : m_undo(std::make_unique<BulkUndo>(catalogue.path())), m_catalogue(&catalogue)
{
    QString why;
    // On success the prompt is skipped and m_proceed keeps its default of true.
    if (m_undo->begin(catalogue, name, &why)) {
        startHistory(name);
        return;
    }
    // With no copy, m_undo stays null, so progress, productsAddedAndChanged and the destructor all
    // skip it.
    m_undo.reset();
    // The reason may end a sentence of its own: one full stop, not two.
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    m_proceed = values.prompts->message(parent,
                                        QStringLiteral("A copy of the catalogue to undo \"%1\" cannot be kept: %2.").arg(name, why)
                                            + QStringLiteral("\r\n\r\nGo on without a way to undo it?"),
                                        Prompts::YesNo | Prompts::Exclamation)
        == Prompts::Yes;
    if (m_proceed)
        startHistory(name);
}

void BulkChange::startHistory(const QString &name)
{
    try {
        History::beginBulk(*m_catalogue);
        m_name = name;
    } catch (const Failure &) {
        // Its records are then written one by one, as any edit.
    }
}

void BulkChange::progress(qint64 done, qint64 total)
{
    // Keeps the highest count reported, so a smaller later value cannot lower what endBulk
    // records.
    m_done = std::max(m_done, done);
    if (m_undo)
        m_undo->progress(done, total);
}

std::optional<QPair<qint64, qint64>> BulkChange::productsAddedAndChanged() const
{
    if (!m_undo || !m_catalogue || !m_catalogue->isOpen())
        return std::nullopt;
    return m_undo->productsAddedAndChanged(*m_catalogue);
}

BulkChange::~BulkChange()
{
    if (m_undo)
        m_undo->finish(m_catalogue);
    // m_name is set only when beginBulk succeeded, so a declined or failed start writes no closing
    // line.
    if (!m_name.isEmpty() && m_catalogue->isOpen()) {
        try {
            History::endBulk(*m_catalogue, m_name, m_done);
        } catch (const Failure &f) {
            ReportError(QStringLiteral("(Module) BulkChange::Sub NoteInHistory"), f.number(), f.description());
        }
    }
}

} // namespace tavro
