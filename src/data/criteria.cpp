/*
 * Turns the windows' criteria text into SQLite conditions, and reads the program's own SELECT
 * statements and sort texts. tokenize makes one pass over the text into typed tokens, always
 * ending with an End token. Parser descends those tokens by precedence (or, and, not, parentheses,
 * one comparison) and builds the SQL text with its bind values in placeholder order. When a
 * TextIndex is given and allows it, a positive Like on an indexed column is narrowed through the
 * index before the LIKE itself runs. parseSelect splits a statement's where text off by character
 * offsets, leaving it uncompiled, and keeps each statement it has read in a cache of 256.
 */
#include "data/criteria.h"

#include "base/errors.h"
#include "base/runcache.h"
#include "data/values.h"

namespace tavro {

namespace {

enum class Tok { End, Name, Bracketed, String, Number, Date, Op, LParen, RParen, Comma, Star };

struct Token
{
    Tok kind = Tok::End;
    QString text;
    // Offset in the text of the token's first character; the End token carries the text's length,
    // so position() and readSelect can cut the text from any token onward.
    int at = 0;
    bool isWord(const char *w) const
    {
        return kind == Tok::Name && text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
};

// Every syntax error goes through here; [[noreturn]] lets callers such as emptyComparison end on
// it without a return.
[[noreturn]] void bad(const QString &message)
{
    throw Failure(ErrorNo::BadCriteria, message);
}

QString shorten(const QString &text)
{
    // Keeps quoted input in messages to at most 40 characters: a 50-character text becomes its
    // first 37 plus "...".
    return text.size() > 40 ? text.left(37) + QStringLiteral("...") : text;
}

// Throws BadCriteria on an unclosed bracket, quote or date, or a stray character. A ";" is skipped
// only when nothing but spaces follows it.
QList<Token> tokenize(const QString &text)
{
    QList<Token> out;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) { ++i; continue; }
        Token t;
        t.at = i;
        if (c == QLatin1Char('[')) {
            // The first "]" closes the name, with no escape for it inside: "[Stock No]" gives the
            // name "Stock No".
            const int close = int(text.indexOf(QLatin1Char(']'), i + 1));
            if (close < 0)
                bad(QStringLiteral("A field name starting with \"[\" has no closing \"]\"."));
            t.kind = Tok::Bracketed;
            t.text = text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted value; the quote doubled inside stands for itself.
            QString value;
            // Either quote opens a value and only the same one closes it, so 'O''Brien' and "say
            // ""hi""" both read as one String token.
            int j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text.at(j) == c) {
                    if (j + 1 < n && text.at(j + 1) == c) { value += c; j += 2; continue; }
                    closed = true;
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            if (!closed)
                bad(QStringLiteral("A value starting with %1 has no closing %1.").arg(c));
            t.kind = Tok::String;
            t.text = value;
            i = j;
        } else if (c == QLatin1Char('#')) {
            // The text between the # marks is kept raw; Values::parseDate judges it only when it
            // meets a date column.
            const int close = int(text.indexOf(QLatin1Char('#'), i + 1));
            if (close < 0)
                bad(QStringLiteral("A date starting with \"#\" has no closing \"#\"."));
            t.kind = Tok::Date;
            t.text = text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && text.at(i + 1).isDigit())
                   || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i + 1 < n
                       && (text.at(i + 1).isDigit() || text.at(i + 1) == QLatin1Char('.'))
                       && (out.isEmpty() || out.last().kind == Tok::Op || out.last().kind == Tok::LParen))) {
            // A leading sign belongs to the number only at the start, after an operator or after
            // "(": in "Qty>-5" the number is "-5". Runs such as "1.2.3" stay one token, for
            // Values::toNumber to refuse later.
            int j = i + 1;
            while (j < n && (text.at(j).isDigit() || text.at(j) == QLatin1Char('.')))
                ++j;
            // The exponent is taken only when a digit follows it: in "2e" the "e" is left to
            // become a Name of its own.
            if (j < n && (text.at(j) == QLatin1Char('e') || text.at(j) == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-')))
                    ++k;
                if (k < n && text.at(k).isDigit()) {
                    j = k;
                    while (j < n && text.at(j).isDigit())
                        ++j;
                }
            }
            t.kind = Tok::Number;
            t.text = text.mid(i, j - i);
            i = j;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && (text.at(j).isLetterOrNumber() || text.at(j) == QLatin1Char('_')))
                ++j;
            t.kind = Tok::Name;
            t.text = text.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=') || c == QLatin1Char('!')) {
            // Takes the two-character operators <>, <=, >= and !=, nothing else: "=<" reads as "="
            // then "<".
            QString op(c);
            if (i + 1 < n) {
                const QChar d = text.at(i + 1);
                if ((c == QLatin1Char('<') && (d == QLatin1Char('>') || d == QLatin1Char('=')))
                    || (c == QLatin1Char('>') && d == QLatin1Char('='))
                    || (c == QLatin1Char('!') && d == QLatin1Char('=')))
                    op += d;
            }
            if (op == QLatin1String("!"))
                bad(QStringLiteral("\"!\" is not an operator here; use <> for \"not equal\"."));
            i += int(op.size());
            t.kind = Tok::Op;
            // "!=" is stored as "<>", so the later operator checks need only one spelling of "not
            // equal".
            t.text = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
        } else if (c == QLatin1Char('(')) { t.kind = Tok::LParen; t.text = c; ++i; }
        else if (c == QLatin1Char(')')) { t.kind = Tok::RParen; t.text = c; ++i; }
        else if (c == QLatin1Char(',')) { t.kind = Tok::Comma; t.text = c; ++i; }
        else if (c == QLatin1Char('*')) { t.kind = Tok::Star; t.text = c; ++i; }
        else if (c == QLatin1Char(';') && text.mid(i + 1).trimmed().isEmpty()) { ++i; continue; }
        else
            bad(QStringLiteral("The character \"%1\" does not belong in a condition.").arg(c));
        out.append(t);
    }
    // Because this End token always comes last, peek() never runs off the list while parsing.
    out.append(Token{Tok::End, QString(), n});
    return out;
}

// Recursive-descent parser over one token list. m_columns resolves field names and m_index, when
// set, may serve a Like. Most methods move the cursor, so they must be called in grammar order.
class Parser
{
public:
    Parser(const QString &text, const ColumnList *columns, const QString &table, const TextIndex *index = nullptr)
        : m_tokens(tokenize(text)), m_columns(columns), m_table(table), m_index(index) {}

    const Token &peek() const { return m_tokens.at(m_pos); }
    Token take() { return m_tokens.at(m_pos++); }
    bool atEnd() const { return peek().kind == Tok::End; }
    bool takeWord(const char *w)
    {
        if (peek().isWord(w)) { ++m_pos; return true; }
        return false;
    }

    // "or" joins "and" terms, which join single comparisons: "and" binds first.
    SqlCondition orExpr() { return joined("or", "OR", &Parser::andExpr); }
    SqlCondition andExpr() { return joined("and", "AND", &Parser::unary); }

    // Folds operands left to right, putting parentheses round each join: "a=1 or b=2 or c=3" gives
    // "((a = ? OR b = ?) OR c = ?)". The binds are appended in the same order, so they stay in
    // step with the placeholders.
    SqlCondition joined(const char *word, const char *sqlWord, SqlCondition (Parser::*operand)())
    {
        SqlCondition left = (this->*operand)();
        while (takeWord(word)) {
            SqlCondition right = (this->*operand)();
            left.sql = QStringLiteral("(%1 %2 %3)").arg(left.sql, QLatin1String(sqlWord), right.sql);
            left.binds += right.binds;
            left.indexed = left.indexed || right.indexed;
        }
        return left;
    }

    SqlCondition unary()
    {
        // m_negated counts enclosing Nots, and lookedUpFirst declines while it is above zero.
        // Under "not not" the inner comparison is still not looked up.
        if (takeWord("not")) {
            // Under a Not the index is not asked: a product without the field is neither
            // found nor not found there, and the index would say "not found".
            ++m_negated;
            SqlCondition inner = unary();
            --m_negated;
            inner.sql = QStringLiteral("(NOT %1)").arg(inner.sql);
            return inner;
        }
        if (peek().kind == Tok::LParen) {
            take();
            // Only parentheses count toward the depth limit of 100, which bounds the recursion
            // through orExpr.
            if (++m_depth > 100)
                bad(QStringLiteral("The condition is nested too deeply."));
            SqlCondition inner = orExpr();
            --m_depth;
            if (take().kind != Tok::RParen)
                bad(QStringLiteral("A \"(\" in the condition has no matching \")\"."));
            return inner;
        }
        return comparison();
    }

    // A bare keyword is refused as a name, but the same word in brackets passes: "[and]" can name
    // a field. The reference returned points into m_columns.
    const ColumnInfo &field()
    {
        const Token t = take();
        if (t.kind != Tok::Name && t.kind != Tok::Bracketed) {
            if (t.kind == Tok::End)
                bad(QStringLiteral("The condition ends where a field name should follow."));
            bad(QStringLiteral("A field name was expected where the condition has \"%1\".").arg(shorten(t.text)));
        }
        if (t.kind == Tok::Name && isKeyword(t.text))
            bad(QStringLiteral("A field name was expected where the condition has \"%1\".").arg(t.text));
        const ColumnInfo *c = m_columns->find(t.text);
        if (!c) {
            throw Failure(ErrorNo::UnknownField,
                          m_table.isEmpty()
                              ? QStringLiteral("There is no field named \"%1\".").arg(shorten(t.text))
                              : QStringLiteral("There is no field named \"%1\" in %2.").arg(shorten(t.text), m_table));
        }
        return *c;
    }

    static bool isKeyword(const QString &w)
    {
        for (const char *k : {"and", "or", "not", "like", "is", "null", "true", "false"})
            if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    SqlCondition comparison()
    {
        // Three shapes are tried in order: "Is [Not] Null", "[Not] Like pattern", and "operator
        // value".
        const ColumnInfo &col = field();
        const QString name = Schema::quoteIdentifier(col.name);
        if (takeWord("is")) {
            const bool negate = takeWord("not");
            if (!takeWord("null"))
                bad(QStringLiteral("\"Is\" must be followed by Null or Not Null."));
            return {name + (negate ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL")), {}};
        }
        // After a field name, "not" may only begin "Not Like"; any other word after it is an
        // error.
        bool negateLike = false;
        if (peek().isWord("not")) {
            take();
            negateLike = true;
            if (!peek().isWord("like"))
                bad(QStringLiteral("\"Not\" after a field name must be followed by Like."));
        }
        if (takeWord("like")) {
            const Token v = take();
            // A bare number is accepted as a pattern too: "Like 12" matches the text 12.
            if (v.kind != Tok::String && v.kind != Tok::Number)
                bad(QStringLiteral("Like must be followed by a quoted pattern, such as '*lamp*'."));
            const QString pattern = likePattern(v.text);
            // The pattern is bound as a parameter. ESCAPE '\' matches the backslashes likePattern
            // puts before literal %, _ and \. A Not Like is never looked up in the index.
            SqlCondition like{QStringLiteral("(%1 %2LIKE ? ESCAPE '\\')").arg(name, negateLike ? QStringLiteral("NOT ") : QString()),
                              {pattern}};
            if (!negateLike)
                lookedUpFirst(like, col, name, pattern);
            return like;
        }
        const Token op = take();
        if (op.kind != Tok::Op)
            bad(QStringLiteral("An operator (=, <>, <, >, <=, >= or Like) was expected after %1.").arg(col.name));
        const Token v = take();
        return compare(col, name, op.text, v);
    }

    // The index finds every row the pattern can match, and some more (it ignores case beyond
    // A to Z, and where the runs fall); the LIKE then keeps exactly the rows it matches.
    void lookedUpFirst(SqlCondition &like, const ColumnInfo &col, const QString &name, const QString &pattern) const
    {
        // The index is used only when it exists, nothing encloses this in Not, and it covers this
        // table (letter case aside). The column must be indexed, the pattern must hold a run of
        // three or more, and usable(), when set, must say yes.
        if (!m_index || m_negated > 0 || m_index->table.compare(m_table, Qt::CaseInsensitive) != 0)
            return;
        const QStringList runs = Criteria::literalRuns(pattern);
        if (!m_index->columns.contains(col.name, Qt::CaseInsensitive) || runs.isEmpty())
            return;
        if (m_index->usable && !m_index->usable())
            return;
        // For a server the LIKE is kept and an ILIKE on the same pattern is added, so the pattern
        // is bound twice, in that order.
        if (m_index->kind == TextIndex::Kind::Server) {
            like.sql = QStringLiteral("(%1 LIKE ? ESCAPE '\\' AND CAST(%1 AS text) ILIKE ? ESCAPE '\\')").arg(name);
            like.binds << pattern;
            like.indexed = true;
            return;
        }
        // The index keeps which three-letter pieces each row holds, not where: a run is looked
        // up by pieces that cover it (every third, and the last).
        QStringList terms;
        // Runs are split into code points, so a character stored as a surrogate pair counts as
        // one. literalRuns keeps only runs of three or more, so n - 3 is never negative.
        for (const QString &run : runs) {
            const QList<uint> points = run.toUcs4();
            const qsizetype n = points.size();
            // Steps by three and clamps the last piece to the run's end. "lampshade" (9) gives
            // "lam", "psh", "ade"; "lamps" (5) gives "lam" then "mps" from offset 2; a run of
            // exactly 3 gives one piece.
            for (qsizetype at = 0;; at = std::min(at + 3, n - 3)) {
                QString piece = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + at), 3);
                // Each piece is wrapped in double quotes, with quotes inside doubled, so the MATCH
                // text reads it as a single string even when it holds spaces or punctuation.
                piece.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                const QString term = QLatin1Char('"') + piece + QLatin1Char('"');
                if (!terms.contains(term))
                    terms << term;
                if (at + 3 >= n)
                    break;
            }
        }
        // The candidates are the rows whose pieces all match (the terms are joined with AND), plus
        // every id in the pending table, which covers rows changed since indexing. The LIKE then
        // keeps exactly the rows the pattern matches.
        like.sql = QStringLiteral("(%1 LIKE ? ESCAPE '\\' AND rowid IN (SELECT rowid FROM %2 WHERE %2 MATCH ? UNION ALL SELECT id FROM %3))")
                       .arg(name, m_index->indexTable, m_index->pendingTable);
        like.binds << terms.join(QStringLiteral(" AND "));
        like.indexed = true;
    }

    static QString likePattern(const QString &jet)
    {
        QString out;
        for (int i = 0; i < jet.size(); ++i) {
            const QChar c = jet.at(i);
            if (c == QLatin1Char('*')) out += QLatin1Char('%');
            else if (c == QLatin1Char('?')) out += QLatin1Char('_');
            else if (c == QLatin1Char('[') && i + 2 < jet.size() && jet.at(i + 2) == QLatin1Char(']')) {
                // [*] stands for the character itself.
                const QChar lit = jet.at(i + 1);
                if (lit == QLatin1Char('%') || lit == QLatin1Char('_') || lit == QLatin1Char('\\'))
                    out += QLatin1Char('\\');
                out += lit;
                i += 2;
            } else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                out += c;
            } else {
                out += c;
            }
        }
        return out;
    }

    SqlCondition compare(const ColumnInfo &col, const QString &name, const QString &op, const Token &v)
    {
        // Null as a value only makes sense with = or <>, which become IS NULL and IS NOT NULL.
        if (v.kind == Tok::Name && v.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
            if (op == QLatin1String("="))
                return {name + QStringLiteral(" IS NULL"), {}};
            if (op == QLatin1String("<>"))
                return {name + QStringLiteral(" IS NOT NULL"), {}};
            bad(QStringLiteral("Null can only be compared with = or <>."));
        }
        if (v.kind != Tok::String && v.kind != Tok::Number && v.kind != Tok::Date && v.kind != Tok::Name) {
            if (v.kind == Tok::End)
                bad(QStringLiteral("The condition ends where a value for %1 should follow.").arg(col.name));
            bad(QStringLiteral("A value was expected after \"%1 %2\".").arg(col.name, op));
        }
        // The only bare words taken as values are true/yes/on and false/no/off; any other unquoted
        // word must have been meant as quoted text.
        bool isTrue = false, isFalse = false;
        if (v.kind == Tok::Name) {
            isTrue = v.isWord("true") || v.isWord("yes") || v.isWord("on");
            isFalse = v.isWord("false") || v.isWord("no") || v.isWord("off");
            if (!isTrue && !isFalse)
                bad(QStringLiteral("\"%1\" is not a value; put text values between single quotes.").arg(shorten(v.text)));
        }

        // A yes/no field is tested against zero, and "false" also finds NULL, so every row falls
        // on one side. For example "Active <> True" becomes "(Active = 0 OR Active IS NULL)".
        // Quoted values go through yesNo, so '-1' reads as true.
        if (col.kind == ColumnKind::YesNo) {
            if (op != QLatin1String("=") && op != QLatin1String("<>"))
                bad(QStringLiteral("A yes/no field such as %1 can only be compared with = or <>.").arg(col.name));
            bool wanted;
            if (isTrue || isFalse) {
                wanted = isTrue;
            } else {
                const QString t = v.text.trimmed();
                if (const auto b = yesNo(t))
                    wanted = *b;
                else
                    bad(QStringLiteral("%1 is a yes/no field; compare it with True or False.").arg(col.name));
            }
            if (op == QLatin1String("<>"))
                wanted = !wanted;
            return {wanted ? QStringLiteral("(%1 <> 0)").arg(name) : QStringLiteral("(%1 = 0 OR %1 IS NULL)").arg(name), {}};
        }

        // On columns that are not yes/no, True and False become the texts "True"/"False"; numeric
        // columns take -1 and 0 instead.
        QString text = v.text;
        if (isTrue || isFalse)
            text = isTrue ? QStringLiteral("True") : QStringLiteral("False");

        // A quoted empty string against a number column means "holds nothing". Any other value
        // must convert through Values::toNumber, and it is bound as a double.
        if (col.numeric()) {
            if (v.kind == Tok::String && text.trimmed().isEmpty())
                return emptyComparison(name, op);
            const auto number = isTrue ? std::optional<double>(-1) : isFalse ? std::optional<double>(0)
                                                                               : Values::toNumber(text);
            if (!number)
                bad(QStringLiteral("'%1' is not a number, and %2 holds numbers.").arg(shorten(text), col.name));
            return {QStringLiteral("%1 %2 ?").arg(name, op), {*number}};
        }
        if (col.kind == ColumnKind::Date) {
            if (text.trimmed().isEmpty())
                return emptyComparison(name, op);
            // Dates are parsed from the user's writing and bound in the storage format, so the
            // comparison runs on stored text.
            const QDate d = Values::parseDate(text);
            if (!d.isValid())
                bad(QStringLiteral("'%1' is not a date (write it as MM/DD/YYYY).").arg(shorten(text)));
            return {QStringLiteral("%1 %2 ?").arg(name, op), {Values::formatStorageDate(d)}};
        }
        // Text: compared without regard to case by the column's collation. An empty value
        // also finds the fields that hold nothing.
        if (text.isEmpty() && (op == QLatin1String("=") || op == QLatin1String("<>")))
            return emptyComparison(name, op);
        // Any other text comparison binds the text as it was written.
        return {QStringLiteral("%1 %2 ?").arg(name, op), {text}};
    }

    // Treats NULL and the empty text as the same "nothing"; an ordering operator against nothing
    // is refused.
    static SqlCondition emptyComparison(const QString &name, const QString &op)
    {
        if (op == QLatin1String("="))
            return {QStringLiteral("(%1 IS NULL OR %1 = '')").arg(name), {}};
        if (op == QLatin1String("<>"))
            return {QStringLiteral("(%1 IS NOT NULL AND %1 <> '')").arg(name), {}};
        bad(QStringLiteral("An empty value can only be compared with = or <>."));
    }

    // "-1" and "1" both read as yes, and "0" as no; any other text gives nullopt, which the caller
    // turns into an error.
    static std::optional<bool> yesNo(const QString &t)
    {
        for (const char *y : {"true", "yes", "on", "-1", "1"})
            if (t.compare(QLatin1String(y), Qt::CaseInsensitive) == 0)
                return true;
        for (const char *n : {"false", "no", "off", "0"})
            if (t.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
                return false;
        return std::nullopt;
    }

    // Unlike field(), this accepts keywords and never looks a name up in any column list.
    QString nameToken()
    {
        const Token t = take();
        if (t.kind != Tok::Name && t.kind != Tok::Bracketed)
            bad(QStringLiteral("A name was expected where the statement has \"%1\".").arg(shorten(t.text)));
        return t.text;
    }

    // Reads comma-separated names, each with an optional Asc or Desc (Desc sets the flag). The
    // loop condition consumes the comma through the comma operator. Names are left unchecked here,
    // for callers to resolve.
    QList<std::pair<QString, bool>> sortList()
    {
        QList<std::pair<QString, bool>> out;
        do {
            const QString name = nameToken();
            bool desc = false;
            if (takeWord("desc")) desc = true;
            else takeWord("asc");
            out.append({name, desc});
        } while (peek().kind == Tok::Comma && (take(), true));
        return out;
    }

    // Offset in the source text of the next unread token, which is the text's length at the end.
    int position() const { return peek().at; }

private:
    QList<Token> m_tokens;
    // Index of the next token in m_tokens.
    int m_pos = 0;
    // Current depth of nested parentheses, checked against 100 in unary().
    int m_depth = 0;
    const ColumnList *m_columns;
    QString m_table;
    const TextIndex *m_index;
    // How many Nots enclose the comparison being read.
    int m_negated = 0;
};

} // namespace

namespace Criteria {

// For example "O'Brien" becomes "'O''Brien'".
QString quote(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// Splits the pattern at every unescaped % and _, reading "\x" as x. "%ab%cde_" gives ["cde"], and
// "%lamp\_x%" gives ["lamp_x"]. Length is counted in code points.
QStringList literalRuns(const QString &likePattern)
{
    QStringList runs;
    QString run;
    auto end = [&] {
        if (run.toUcs4().size() >= 3)
            runs << run;
        run.clear();
    };
    for (int i = 0; i < likePattern.size(); ++i) {
        const QChar c = likePattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < likePattern.size())
            run += likePattern.at(++i);
        else if (c == QLatin1Char('%') || c == QLatin1Char('_'))
            end();
        else
            run += c;
    }
    end();
    return runs;
}

// Whitespace-only text returns a default SqlCondition, whose empty sql means "no condition".
// Otherwise every token must be used, or the leftover text is quoted in the error.
SqlCondition compile(const QString &text, const ColumnList &columns, const QString &tableName, const TextIndex *index)
{
    if (text.trimmed().isEmpty())
        return {};
    Parser p(text, &columns, tableName, index);
    SqlCondition c = p.orExpr();
    if (!p.atEnd())
        bad(QStringLiteral("The condition has more after the point where it should end: \"%1\".")
                .arg(shorten(text.mid(p.position()))));
    return c;
}

namespace {
// Tokenizes the whole statement with the criteria tokenizer and uses token offsets to cut out the
// where text.
SelectStatement readSelect(const QString &sql)
{
    // Everything after "where" up to "order by" is criteria text; split it off first so the
    // criteria keep their own words.
    static const ColumnList none;
    SelectStatement s;
    const QList<Token> tokens = tokenize(sql);
    int i = 0;
    auto word = [&](const char *w) { return tokens.at(i).isWord(w); };
    if (!word("select"))
        bad(QStringLiteral("A statement must start with \"select\"."));
    ++i;
    // "*" leaves s.columns empty, which is how the caller tells "all columns".
    if (tokens.at(i).kind == Tok::Star) {
        ++i;
    } else {
        while (true) {
            const Token &t = tokens.at(i);
            if (t.kind != Tok::Name && t.kind != Tok::Bracketed)
                bad(QStringLiteral("A column name was expected in the statement."));
            s.columns << t.text;
            ++i;
            if (tokens.at(i).kind != Tok::Comma)
                break;
            ++i;
        }
    }
    if (!word("from"))
        bad(QStringLiteral("The statement has no \"from\"."));
    ++i;
    if (tokens.at(i).kind != Tok::Name && tokens.at(i).kind != Tok::Bracketed)
        bad(QStringLiteral("A table name was expected after \"from\"."));
    s.table = tokens.at(i).text;
    ++i;
    int whereStart = -1, whereEnd = -1;
    if (word("where")) {
        ++i;
        whereStart = tokens.at(i).at;
        // Parentheses are counted so that an "order by" inside them does not end the where text.
        int depth = 0;
        while (tokens.at(i).kind != Tok::End) {
            if (tokens.at(i).kind == Tok::LParen) ++depth;
            if (tokens.at(i).kind == Tok::RParen) --depth;
            if (depth == 0 && word("order") && tokens.at(i + 1).isWord("by"))
                break;
            ++i;
        }
        // This is the offset of "order", or the text's length when the statement ends first, so
        // the where text runs up to it.
        whereEnd = tokens.at(i).at;
        s.where = sql.mid(whereStart, whereEnd - whereStart).trimmed();
        if (s.where.isEmpty())
            bad(QStringLiteral("The statement has \"where\" but no condition after it."));
    }
    if (word("order")) {
        ++i;
        if (!word("by"))
            bad(QStringLiteral("\"order\" must be followed by \"by\"."));
        ++i;
        // The order-by list is re-read from its own offset by a fresh Parser. An empty column list
        // is enough, since sortList never looks names up.
        Parser rest(sql.mid(tokens.at(i).at), &none, QString());
        for (const auto &[name, desc] : rest.sortList())
            s.orderBy.append({name, desc});
        if (!rest.atEnd())
            bad(QStringLiteral("The statement has more after its \"order by\" list."));
    } else if (tokens.at(i).kind != Tok::End) {
        bad(QStringLiteral("The statement has more after the table name than it can read."));
    }
    return s;
}

} // namespace

// The cache key is the exact statement text, so the same statement written differently is read and
// kept again.
SelectStatement parseSelect(const QString &sql)
{
    // The windows open the same few statements again and again: each is read once a run.
    static RunCache<QString, SelectStatement> statements(256);
    if (const std::optional<SelectStatement> known = statements.find(sql))
        return *known;
    const SelectStatement s = readSelect(sql);
    statements.keep(sql, s);
    return s;
}

// Sort names are parsed first, then each one is resolved against `columns`, so the result carries
// the table's own spelling. An unknown name throws UnknownField, and unreadable leftovers throw
// BadCriteria.
QList<SortKey> parseSort(const QString &text, const ColumnList &columns, const QString &tableName)
{
    QList<SortKey> out;
    if (text.trimmed().isEmpty())
        return out;
    static const ColumnList none;
    Parser p(text, &none, QString());
    for (const auto &[name, desc] : p.sortList()) {
        const ColumnInfo *c = columns.find(name);
        if (!c)
            throw Failure(ErrorNo::UnknownField,
                          QStringLiteral("There is no field named \"%1\"%2 to sort by.")
                              .arg(shorten(name), tableName.isEmpty() ? QString() : QStringLiteral(" in ") + tableName));
        out.append({c->name, desc});
    }
    if (!p.atEnd())
        bad(QStringLiteral("The sort order \"%1\" cannot be read.").arg(shorten(text)));
    return out;
}

} // namespace Criteria
} // namespace tavro
